/*
 * Passes the command line to runLumenfold, whose result becomes the exit code.
 */
#include "app/startup.h"

int main(int argc, char* argv[]) { return lumenfold::runLumenfold(argc, argv); }
