# CMake generated Testfile for 
# Source directory: /work/wt/poly
# Build directory: /work/wt/poly/build
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("tools/gen_polyphase_tables")
subdirs("ext")
subdirs("examples")
subdirs("tests")
