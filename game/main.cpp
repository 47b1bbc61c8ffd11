// The player's executable: everything lives in the libraries.
int Tavell_Main(int argc, char** argv);

int main(int argc, char** argv) { return Tavell_Main(argc, argv); }
