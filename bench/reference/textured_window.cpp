// The minimal window plus the least that any OpenGL 3 interface asks of the
// driver before its first frame: one GLSL 1.30 program (the shaders of
// ImGui's OpenGL 3 backend) and one textured, blended quad, drawn in the
// middle of the top bar's fill. With a software renderer those two are what
// dominate an interface's start beside a bare window: the GLSL compiler
// builds its built-in functions on the first compile, and the first draw
// has LLVM generate the shader's code. The window benchmark starts it beside
// the program and the minimal window to show that floor; it is not the
// program's reference.
#define GL_GLEXT_PROTOTYPES
#define GLFW_INCLUDE_GLEXT
#include <GLFW/glfw3.h>

#include "reference_window.h"

#include <array>
#include <cstdint>
#include <vector>

namespace {

const char* const VERTEX_SHADER = "#version 130\n"
                                  "uniform mat4 ProjMtx;\n"
                                  "in vec2 Position;\n"
                                  "in vec2 UV;\n"
                                  "in vec4 Color;\n"
                                  "out vec2 Frag_UV;\n"
                                  "out vec4 Frag_Color;\n"
                                  "void main()\n"
                                  "{\n"
                                  "    Frag_UV = UV;\n"
                                  "    Frag_Color = Color;\n"
                                  "    gl_Position = ProjMtx * vec4(Position.xy,0,1);\n"
                                  "}\n";

const char* const FRAGMENT_SHADER = "#version 130\n"
                                    "uniform sampler2D Texture;\n"
                                    "in vec2 Frag_UV;\n"
                                    "in vec4 Frag_Color;\n"
                                    "out vec4 Out_Color;\n"
                                    "void main()\n"
                                    "{\n"
                                    "    Out_Color = Frag_Color * texture(Texture, Frag_UV.st);\n"
                                    "}\n";

struct Vertex {
    float x, y, u, v;
    uint8_t colour[4];
};

GLuint compile(GLenum kind, const char* source)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

} // namespace

int main()
{
    GLFWwindow* window = open_reference_window();
    if (!window)
        return 1;

    const GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, VERTEX_SHADER));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, FRAGMENT_SHADER));
    glLinkProgram(program);

    // A small grey ramp: a texture like the program's, not its size.
    constexpr int edge = 64;
    std::vector<uint8_t> pixels(edge * edge * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i / 4 % edge * 4);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, edge, edge, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());

    // A quad in the middle of the window, in normalised coordinates.
    const std::array<Vertex, 6> quad{{{-0.5f, -0.5f, 0, 0, {255, 255, 255, 255}},
                                      {0.5f, -0.5f, 1, 0, {255, 255, 255, 255}},
                                      {0.5f, 0.5f, 1, 1, {255, 255, 255, 255}},
                                      {-0.5f, -0.5f, 0, 0, {255, 255, 255, 255}},
                                      {0.5f, 0.5f, 1, 1, {255, 255, 255, 255}},
                                      {-0.5f, 0.5f, 0, 1, {255, 255, 255, 255}}}};
    GLuint vertex_array = 0;
    GLuint buffer = 0;
    glGenVertexArrays(1, &vertex_array);
    glBindVertexArray(vertex_array);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad.data(), GL_STATIC_DRAW);
    const auto position = static_cast<GLuint>(glGetAttribLocation(program, "Position"));
    const auto uv = static_cast<GLuint>(glGetAttribLocation(program, "UV"));
    const auto colour = static_cast<GLuint>(glGetAttribLocation(program, "Color"));
    glEnableVertexAttribArray(position);
    glEnableVertexAttribArray(uv);
    glEnableVertexAttribArray(colour);
    glVertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
    glVertexAttribPointer(uv, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(8));
    glVertexAttribPointer(colour, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(16));
    glUseProgram(program);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    glUniformMatrix4fv(glGetUniformLocation(program, "ProjMtx"), 1, GL_FALSE, identity);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    while (!glfwWindowShouldClose(window)) {
        clear_to_top_bar_fill(window);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(quad.size()));
        glfwSwapBuffers(window);
        glfwWaitEventsTimeout(2.0);
    }
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
