#include "lib/run.h"
#include "shell/api/builder.h"

int main(int argc, char** argv) {
    shell::remember_process_arguments(argc, argv);
    app::run();
}
