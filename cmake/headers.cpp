// Precompiled headers are made for this target (ProjectHelpers.cmake); it has no code of its own.
