/*
 * Drives the file and colour choosers that a page opens from its input fields, checking both the
 * dialog and what the page's script then sees. Each test clicks a field of one served form through
 * open(), sets a choice on the dialog it returns, sends the response a button would, and reads the
 * result back from the DOM. Dialog and page answer in their own time, so steps are pumped until
 * their effect shows.
 */
#include "engine/duties_test_support.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtkmm/colorchooserdialog.h>
#include <gtkmm/filechooserdialog.h>

#include <string>

namespace {

// Two file fields and a colour field, each 100 px high at a known place.
const char* form_page = R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8"><title>Форма</title>
<style>body { margin: 0; } input { display: block; position: absolute; left: 0; width: 300px; height: 100px; }</style>
</head><body>
<input type="file" id="one" style="top: 0">
<input type="file" id="several" multiple style="top: 120px">
<input type="color" id="colour" value="#000000" style="top: 240px">
</body></html>)HTML";

class ChooserTest : public DutiesTest {
protected:
  void SetUp() override
  {
    DutiesTest::SetUp();
    server.add_page("/form", form_page);
    load(server.url("/form"));
  }

  // Clicks the field at `y` and waits for the chooser named `name`.
  template <typename Dialog>
  Dialog* open(int y, const std::string& name)
  {
    Dialog* shown = nullptr;
    // Set up before the click so the window is not missed. A window of another type casts to null,
    // so the wait fails and the caller gets null.
    WindowWatch watch(name, [&](Gtk::Window& w) { shown = dynamic_cast<Dialog*>(&w); });
    browser_testing::click_at(view(), 50, y, 1);
    EXPECT_TRUE(pump_until([&] { return shown != nullptr; })) << "no " << name;
    return shown;
  }
};

TEST_F(ChooserTest, AFileFieldOpensARussianChooserWhoseFileThePageGets)
{
  gchar* path = g_build_filename(g_get_tmp_dir(), "выбранный файл.txt", nullptr);
  const std::string file = path;
  g_free(path);
  ASSERT_TRUE(g_file_set_contents(file.c_str(), "текст", -1, nullptr));

  auto* one = open<Gtk::FileChooserDialog>(50, "TalviraFileChooser");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->get_title(), "Выбор файла");
  EXPECT_FALSE(one->get_select_multiple());
  one->set_filename(file);
  // GTK selects the file only once its folder is read; accepting earlier could hand the page
  // nothing.
  ASSERT_TRUE(pump_until([&] { return one->get_filename() == file; }));
  one->response(Gtk::RESPONSE_ACCEPT);
  EXPECT_TRUE(pump_until([&] { return script("document.getElementById('one').files.length") == "1"; }));
  EXPECT_EQ(script("document.getElementById('one').files[0].name"), "выбранный файл.txt");

  // 170 is the middle of the second field: top 120 plus half its 100 px height.
  auto* several = open<Gtk::FileChooserDialog>(170, "TalviraFileChooser");
  ASSERT_NE(several, nullptr);
  EXPECT_EQ(several->get_title(), "Выбор файлов");
  EXPECT_TRUE(several->get_select_multiple());
  several->response(Gtk::RESPONSE_CANCEL);
  pump_until([&] { return !several->get_visible(); });
  EXPECT_EQ(script("document.getElementById('several').files.length"), "0");
  g_unlink(file.c_str());
}

TEST_F(ChooserTest, AColourFieldOpensARussianChooserWhoseColourThePageGets)
{
  auto* colour = open<Gtk::ColorChooserDialog>(290, "TalviraColorChooser");
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(colour->get_title(), "Выбор цвета");
  // Differs from the field's initial #000000, so the value read back must come from the chooser.
  colour->set_rgba(Gdk::RGBA("#ff0000"));
  colour->response(Gtk::RESPONSE_OK);
  EXPECT_TRUE(pump_until([&] { return script("document.getElementById('colour').value") == "#ff0000"; }))
      << script("document.getElementById('colour').value");
}

}  // namespace
