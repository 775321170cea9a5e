# Empty compiler generated dependencies file for mulo_RES_objects.
# This may be replaced when dependencies are built.
