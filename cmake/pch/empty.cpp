// The source of the precompiled header's own target (cmake/KvrPch.cmake); it holds nothing.
