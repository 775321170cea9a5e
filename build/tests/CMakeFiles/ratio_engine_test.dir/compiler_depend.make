# Empty compiler generated dependencies file for ratio_engine_test.
# This may be replaced when dependencies are built.
