# Empty compiler generated dependencies file for mulo_res_testutil.
# This may be replaced when dependencies are built.
