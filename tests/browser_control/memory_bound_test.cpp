// A page that takes memory without end is ended alone, with a page that
// says why; the other tabs go on.
#include "browser_control/engine.h"
#include "browser_control/duties_test_support.h"

namespace {

class MemoryBoundTest : public DutiesTest {
protected:
  static void SetUpTestSuite()
  {
    // Small enough to be reached at once; set before the engine is made.
    engine::limit_web_process_memory(400);
  }
};

TEST_F(MemoryBoundTest, ARunawayPageEndsInItsOwnTabOnly)
{
  server.add_page("/bystander", html_page("Соседняя вкладка"));
  server.add_page("/hog", html_page("Прожорливая", "<script>const kept = [];"
                                                   "setInterval(() => { for (let i = 0; i < 8; ++i)"
                                                   " kept.push(new Float64Array(1 << 20).fill(i)); }, 100);"
                                                   "</script>"));
  ASSERT_EQ(engine::web_process_memory_limit(), 400u);
  ControlWindow second;
  std::string bystander = server.url("/bystander");
  bystander.replace(bystander.find("127.0.0.1"), 9, "localhost");
  second.control->Navigate(bystander);
  ASSERT_TRUE(pump_until([&] { return second.control->LocationName() == "Соседняя вкладка"; }));

  load(server.url("/hog"));
  ASSERT_TRUE(pump_until([&] { return control->LocationName() == "Страница заняла слишком много памяти"; }, 60s))
      << "the page was never ended; it is " << control->LocationName();
  EXPECT_EQ(control->LocationURL(), server.url("/hog")) << "the address stays";
  EXPECT_EQ(browser_testing::run_script(browser_testing::view_of(*second.control), "document.title"),
            "Соседняя вкладка")
      << "the other tab still answers";
}

}  // namespace
