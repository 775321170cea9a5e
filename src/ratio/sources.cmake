# Sources of src/ratio.
