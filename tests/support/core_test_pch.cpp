// The target that builds the toolkit-free suites' precompiled headers; it
// holds no code of its own.
