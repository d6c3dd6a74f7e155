#include <cstdio>
int main() { std::puts("dravolk-cli"); return 0; }
