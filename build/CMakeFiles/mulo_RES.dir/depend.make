# Empty dependencies file for mulo_RES.
# This may be replaced when dependencies are built.
