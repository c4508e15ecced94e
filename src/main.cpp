/*
 * Tunes process memory before the application shell starts its threads.
 */
#include "base/process_tuning.h"
#include "lib/run.h"

int main(int argc, char** argv) {
  vk::base::tune_process_memory();
  return vk::lib::run(argc, argv);
}
