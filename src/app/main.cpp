/*
 * Hands control to run_program() and returns its result as exit status.
 */
#include "app/shell.h"

int main()
{
  return run_program();
}
