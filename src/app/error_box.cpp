#include "app/error_box.h"

#include "ui/message_box.h"
#include "main_window/tfmain.h"

#include <glibmm/exceptionhandler.h>
#include <glibmm/error.h>

#include <exception>
#include <iostream>

namespace error_box {

namespace {

Glib::ustring current_message()
{
  try {
    throw;
  } catch (const Glib::Error& e) {
    return e.what();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    // Not one of ours or the library's: shown with an empty message.
    return {};
  }
}

}  // namespace

void show_current_exception()
{
  show_error(FMain, current_message());
}

void print_current_exception()
{
  std::cerr << "talvira: " << current_message() << std::endl;
}

void install()
{
  Glib::add_exception_handler(&show_current_exception);
}

}  // namespace error_box
