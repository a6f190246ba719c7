#pragma once
// The window program's entry: builds the backend, the shell and the window, and runs the
// event loop until the user quits. Answers the process's exit status.
namespace vantiro::desktop {

int run_desktop(int argc, char** argv);

}  // namespace vantiro::desktop
