#pragma once
// The three signals that ask a program to stop (POSIX): SIGTERM, SIGINT and SIGHUP.

namespace base {

// Sends each stop signal to `handler`, but for one that was ignored when the program started
// (nohup, a job a shell without job control started in the background): whoever started it
// asked for that. The signals are held back while the handler goes in, so one already pending
// (kept by a mask the process started with) is taken by the handler, never by the default action.
// `handler` may only do what a signal handler may.
void handle_stop_signals(void (*handler)(int));

}  // namespace base
