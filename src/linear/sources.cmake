# Sources of src/linear.
