// The smallest window the program's own could be: GLFW with the program's
// hints (OpenGL 3.3 core, the same X11 class, shown once made), the same
// size, cleared to the top bar's light fill, a frame when the system asks for
// one and nothing else. The window benchmark starts it beside the program as
// the reference for memory and start time.
#include "reference_window.h"

int main()
{
    GLFWwindow* window = open_reference_window();
    if (!window)
        return 1;
    while (!glfwWindowShouldClose(window)) {
        clear_to_top_bar_fill(window);
        glfwSwapBuffers(window);
        glfwWaitEventsTimeout(2.0);
    }
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
