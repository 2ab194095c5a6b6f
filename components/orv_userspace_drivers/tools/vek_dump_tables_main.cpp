/*
 * Runs the command on the process's own arguments and standard streams.
 */
#include <iostream>

#include "table_dump_command.h"

int main(int argc, char** argv)
{
    return runTableDumpCommand(argc, argv, std::cout, std::cerr);
}
