# Empty compiler generated dependencies file for mulo_RES_internal.
# This may be replaced when dependencies are built.
