// A page that takes memory without end is ended alone, with a page that
// says why; the other tabs go on.
#include "engine/core/engine.h"
#include "engine/duties_test_support.h"

namespace {

class MemoryBoundTest : public DutiesTest {
protected:
  static void SetUpTestSuite()
  {
    // Small enough to be reached at once; set before the engine is made.
    engine::limit_web_process_memory(400);
  }
};

// Each page takes memory up to three times the bound, and would then say
// so; it must be ended well before, in its own tab only. Both take 8 MiB
// every tenth of a second: one from a timer; the other in one long loop,
// never letting its process hear of the bound, which then ends itself. (All
// at once, a fast machine has it all before the bound is next looked at.)
TEST_F(MemoryBoundTest, ARunawayPageEndsNearTheBoundInItsOwnTabOnly)
{
  const struct {
    const char* name;
    const char* script;
    const char* ending;
  } cases[] = {
    {"/hog", "const kept = []; const taking = setInterval(() => {"
             " for (let i = 0; i < 8; ++i) kept.push(new Float64Array(1 << 17).fill(i));"
             " if (kept.length >= 3 * 400) { clearInterval(taking); document.title = 'Всё взято'; } }, 100);",
     "Страница заняла слишком много памяти"},
    {"/greedy", "setTimeout(() => { const kept = [];"
                " while (kept.length < 3 * 400) {"
                "   for (let i = 0; i < 8; ++i) kept.push(new Float64Array(1 << 17).fill(1));"
                "   for (const until = Date.now() + 100; Date.now() < until;) {} }"
                " document.title = 'Всё взято'; }, 100);",
     "Страница аварийно завершилась"},
  };
  server.add_page("/bystander", html_page("Соседняя вкладка"));
  ASSERT_EQ(engine::web_process_memory_limit(), 400u);
  ControlWindow second;
  std::string bystander = server.url("/bystander");
  bystander.replace(bystander.find("127.0.0.1"), 9, "localhost");
  second.control->Navigate(bystander);
  ASSERT_TRUE(pump_until([&] { return second.control->LocationName() == "Соседняя вкладка"; }));

  for (const auto& c : cases) {
    server.add_page(c.name, html_page("Прожорливая", std::string("<script>") + c.script + "</script>"));
    bool took_it_all = false;
    load(server.url(c.name));
    ASSERT_TRUE(pump_until([&] {
      took_it_all = took_it_all || control->LocationName() == "Всё взято";
      return control->LocationName() == c.ending;
    }, 60s)) << c.name << " was never ended; it is " << control->LocationName();
    EXPECT_FALSE(took_it_all) << c.name << " got three times the bound before it was ended";
    EXPECT_EQ(control->LocationURL(), server.url(c.name)) << "the address stays";
    EXPECT_EQ(browser_testing::run_script(browser_testing::view_of(*second.control), "document.title"),
              "Соседняя вкладка")
        << "the other tab still answers";
  }
}

}  // namespace
