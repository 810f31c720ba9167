// The program's window as GLFW makes it, for the window benchmark's
// reference programs: OpenGL 3.3 core, the same X11 class, the same size and
// minimum, shown once made, its context current. One place, so that every
// reference is made with the program's hints.
#pragma once

#include <GLFW/glfw3.h>

// Initialises GLFW and opens the window; nothing (GLFW terminated) when
// either fails.
inline GLFWwindow* open_reference_window()
{
    if (!glfwInit())
        return nullptr;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, "Morvela");
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "Morvela");
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(820, 660, "Morvela", nullptr, nullptr);
    if (!window) {
        glfwTerminate();
        return nullptr;
    }
    glfwSetWindowSizeLimits(window, 640, 480, GLFW_DONT_CARE, GLFW_DONT_CARE);
    glfwShowWindow(window);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    return window;
}

// Clears the frame to the top bar's light fill (what the benchmark watches
// for as the first frame).
inline void clear_to_top_bar_fill(GLFWwindow* window)
{
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(0xEC / 255.0f, 0xEF / 255.0f, 0xF4 / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}
