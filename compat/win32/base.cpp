// Placeholder translation unit so the library has an object until the areas add theirs.
