// The smallest window the program's own could be: GLFW with the program's
// hints (OpenGL 3.3 core, the same X11 class, shown once made), the same
// size, cleared to the top bar's light fill, a frame when the system asks for
// one and nothing else. The window benchmark starts it beside the program as
// the reference for memory and start time.
#include <GLFW/glfw3.h>

int main()
{
    if (!glfwInit())
        return 1;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, "Morvela");
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "Morvela");
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(820, 660, "Morvela", nullptr, nullptr);
    if (!window) {
        glfwTerminate();
        return 1;
    }
    glfwSetWindowSizeLimits(window, 640, 480, GLFW_DONT_CARE, GLFW_DONT_CARE);
    glfwShowWindow(window);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    while (!glfwWindowShouldClose(window)) {
        int width = 0;
        int height = 0;
        glfwGetFramebufferSize(window, &width, &height);
        glViewport(0, 0, width, height);
        glClearColor(0xEC / 255.0f, 0xEF / 255.0f, 0xF4 / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glfwSwapBuffers(window);
        glfwWaitEventsTimeout(2.0);
    }
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
