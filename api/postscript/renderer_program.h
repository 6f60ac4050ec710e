// Finding the renderer program: the same answer for the sibling that runs it and for a host
// that asks beforehand whether a render can run at all.
#ifndef RUDUZU_POSTSCRIPT_RENDERER_PROGRAM_H
#define RUDUZU_POSTSCRIPT_RENDERER_PROGRAM_H

#include <string>

namespace postscript {

// The program the renderer runs, looked up by name.
inline constexpr const char* kRendererProgram = "gs";

// $PATH, or /usr/local/bin:/usr/bin:/bin when it is unset.
std::string ProgramSearchPath();

// The absolute path of an executable regular file named program in the absolute entries of
// a PATH-style list, or empty.
std::string FindProgram(const std::string& program, const std::string& searchPath);

// True when the renderer program is found on ProgramSearchPath().
bool RendererInstalled();

}  // namespace postscript

#endif  // RUDUZU_POSTSCRIPT_RENDERER_PROGRAM_H
