#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, a closed terminal, Ctrl+C) end the app as a close does,
// without asking (MainApp::endWithoutAsking), with status 0; one that the app was started with
// ignored stays ignored. Windows sends none of them: there the session's end stops the renderer
// and puts the preferences on the disk.
namespace nvx {

// From now on; before the event loop runs.
void endOnStopSignals();

}  // namespace nvx
