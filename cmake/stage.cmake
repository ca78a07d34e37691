# Stages the program's companion files in an install-shaped tree inside the
# build directory and writes the integrity manifest over them.
