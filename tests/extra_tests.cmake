# Tests that need more than one GoogleTest executable.
