# Sources of src/polyphase.
