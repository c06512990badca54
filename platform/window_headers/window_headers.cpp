// The target that builds the window libraries' precompiled headers; it holds
// no code of its own.
