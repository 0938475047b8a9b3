// Every object of compat's win32 half linked by itself, without the GDI+ half above it
// (tests/compat/CMakeLists.txt): the program builds only while the win32 half calls
// nothing of the GDI+ half.
int main() { return 0; }
