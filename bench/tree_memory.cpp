// Memory of a process and everything it spawned: total PSS (from
// smaps_rollup) and the footprint, every physical page mapped anywhere in
// the tree counted once (from pagemap; reading page frame numbers needs
// root). Prints one JSON object.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// `pages` is the number of frames this process appended to the shared list, which lets main find
// them at its end.
struct Process {
  int pid;
  std::string name;
  long pss_kib = 0;
  long rss_kib = 0;
  long long pages = 0;
  double cpu_ms = 0;
};

// Takes one snapshot of /proc, keyed by parent pid. Names that are not numbers become 0 and are
// skipped, as is a process that exits before its stat file is read.
std::map<int, std::vector<int>> children_by_parent()
{
  std::map<int, std::vector<int>> children;
  DIR* proc = opendir("/proc");
  while (dirent* e = readdir(proc)) {
    const int pid = std::atoi(e->d_name);
    if (pid <= 0)
      continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
      continue;
    // The name may hold spaces and parentheses; the fields resume after the last ')'.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state;
    int ppid;
    rest >> state >> ppid;
    children[ppid].push_back(pid);
  }
  closedir(proc);
  return children;
}

// User and system time, its own and that of children it has waited for.
double cpu_ms(int pid)
{
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line))
    return 0;
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  // Counting from the state field as 0, positions 11 to 14 are utime, stime, cutime and cstime in
  // clock ticks. At 100 ticks a second, 120 + 30 + 0 + 0 gives 1500 ms.
  for (int i = 0; i < 15 && rest >> field; ++i)
    if (i >= 11)
      ticks += std::atof(field.c_str());
  return ticks * 1000.0 / sysconf(_SC_CLK_TCK);
}

std::string process_name(int pid)
{
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

void read_rollup(Process& p)
{
  std::ifstream rollup("/proc/" + std::to_string(p.pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line)) {
    long value = 0;
    // The colon in the format keeps lines such as "Pss_Anon:" from matching. A rollup that can't
    // be opened leaves both figures at 0.
    if (std::sscanf(line.c_str(), "Pss: %ld kB", &value) == 1)
      p.pss_kib = value;
    else if (std::sscanf(line.c_str(), "Rss: %ld kB", &value) == 1)
      p.rss_kib = value;
  }
}

// What each page is mapped as: a file's path, [heap], [stack] or an anonymous mapping.
std::vector<std::string> mapping_names;
std::map<std::string, uint32_t> mapping_ids;

// Ids are indexes into mapping_names, so the two containers must grow together. The first name
// gets 0; a name seen before keeps its id, because emplace then inserts nothing.
uint32_t mapping_id(const std::string& name)
{
  const auto found = mapping_ids.emplace(name, mapping_names.size());
  if (found.second)
    mapping_names.push_back(name);
  return found.first->second;
}

// Ordering looks at the frame number alone, so frames of one physical page compare equal whatever
// they are mapped as.
struct Frame {
  uint64_t number;
  uint32_t mapping;
  bool operator<(const Frame& other) const { return number < other.number; }
};

// Appends the frame number of every present page of `pid`.
void read_frames(Process& p, std::vector<Frame>& frames)
{
  const std::string base = "/proc/" + std::to_string(p.pid);
  std::ifstream maps(base + "/maps");
  const int pagemap = open((base + "/pagemap").c_str(), O_RDONLY);
  // Without a pagemap the process adds no frames and its `pages` stays 0.
  if (pagemap < 0)
    return;
  const long page = sysconf(_SC_PAGESIZE);
  std::vector<uint64_t> entries(4096);
  std::string line;
  while (std::getline(maps, line)) {
    uint64_t start = 0, end = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) != 3)
      continue;
    // Reserved address space no one may touch holds no pages.
    if (std::string(perms).substr(0, 3) == "---")
      continue;
    // Skips the address range, permissions and offset, then looks for the first '/' or '['. The
    // device and inode in between hold neither character, so a hit starts the name.
    const auto path = line.find_first_of("/[", line.find(' ', line.find(' ', line.find(' ') + 1) + 1));
    const uint32_t mapping = mapping_id(path == std::string::npos ? "[anonymous]" : line.substr(path));
    // `at` is a virtual page number, and pagemap holds 8 bytes for each page: address 0x400000
    // with 4 KiB pages is page 1024, at byte offset 8192. A short read advances by the entries
    // received, and a failed or empty read ends this mapping alone.
    for (uint64_t at = start / page; at < end / page;) {
      const size_t n = std::min<uint64_t>(entries.size(), end / page - at);
      const ssize_t got = pread(pagemap, entries.data(), n * 8, at * 8);
      if (got <= 0)
        break;
      for (ssize_t i = 0; i < got / 8; ++i) {
        const uint64_t e = entries[i];
        // Bit 63 marks a page present in memory, and the low 55 bits are then its frame number.
        // Swapped-out and untouched pages are left out.
        if (e & (1ULL << 63)) {
          frames.push_back({e & ((1ULL << 55) - 1), mapping});
          ++p.pages;
        }
      }
      at += got / 8;
    }
  }
  close(pagemap);
}

}  // namespace

int main(int argc, char** argv)
{
  const bool by_mapping = argc == 3 && std::string(argv[1]) == "--by-mapping";
  if (argc != 2 && !by_mapping) {
    std::fprintf(stderr, "usage: talvira-tree-memory [--by-mapping] PID\n");
    return 2;
  }
  const auto children = children_by_parent();
  std::vector<int> tree{std::atoi(argv[argc - 1])};
  // The list grows while it is walked, so children, grandchildren and so on are appended and
  // visited in turn. An index stays valid when insert reallocates the vector; an iterator would
  // not.
  for (size_t i = 0; i < tree.size(); ++i) {
    const auto found = children.find(tree[i]);
    if (found != children.end())
      tree.insert(tree.end(), found->second.begin(), found->second.end());
  }

  std::vector<Frame> frames;
  std::vector<Process> processes;
  bool frames_readable = true;
  for (const int pid : tree) {
    Process p{pid, process_name(pid)};
    p.cpu_ms = cpu_ms(pid);
    read_rollup(p);
    read_frames(p, frames);
    // The kernel reports frame numbers as 0 to a reader without the privilege to see them. This
    // process's frames are still the last p.pages of the list here, so the test must come before
    // the sort. One such process makes the footprint unavailable for the whole tree.
    if (p.pages > 0 && std::all_of(frames.end() - p.pages, frames.end(), [](const Frame& f) { return f.number == 0; }))
      frames_readable = false;
    processes.push_back(p);
  }
  // Stability keeps equal frames in the order they were read, and unique keeps the first of each
  // run, so a shared page stays with the first process and mapping that had it. Frames 7, 9, 7
  // leave two, or 8 KiB with 4 KiB pages.
  std::stable_sort(frames.begin(), frames.end());
  const auto unique =
      std::unique(frames.begin(), frames.end(), [](const Frame& a, const Frame& b) { return a.number == b.number; }) -
      frames.begin();
  const long page_kib = sysconf(_SC_PAGESIZE) / 1024;

  long pss = 0;
  double cpu = 0;
  for (const auto& p : processes) {
    pss += p.pss_kib;
    cpu += p.cpu_ms;
  }
  // PSS already divides a shared page among its users, so adding it up over the tree does not
  // count that page in full for each process. The footprint is printed as -1 when frame numbers
  // were hidden.
  std::printf("{\"pss_kib\": %ld, \"footprint_kib\": %ld, \"frames_readable\": %s, \"cpu_ms\": %.0f, "
              "\"processes\": [",
              pss, frames_readable ? static_cast<long>(unique) * page_kib : -1L, frames_readable ? "true" : "false",
              cpu);
  for (size_t i = 0; i < processes.size(); ++i) {
    const auto& p = processes[i];
    std::printf("%s{\"pid\": %d, \"name\": \"%s\", \"pss_kib\": %ld, \"rss_kib\": %ld, \"cpu_ms\": %.0f}",
                i ? ", " : "", p.pid, p.name.c_str(), p.pss_kib, p.rss_kib, p.cpu_ms);
  }
  std::printf("]");
  if (by_mapping) {
    // Each page counts once, under the first mapping it was found in.
    std::vector<long> pages(mapping_names.size());
    for (long i = 0; i < unique; ++i)
      ++pages[frames[i].mapping];
    // Sorts ids rather than the counts themselves, so that each id still leads to its name.
    // Largest comes first, which lets the printing stop at the first mapping left with no pages.
    std::vector<uint32_t> order(mapping_names.size());
    for (uint32_t i = 0; i < order.size(); ++i)
      order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return pages[a] > pages[b]; });
    std::printf(", \"by_mapping_kib\": {");
    for (size_t i = 0; i < order.size() && pages[order[i]] > 0; ++i)
      std::printf("%s\"%s\": %ld", i ? ", " : "", mapping_names[order[i]].c_str(), pages[order[i]] * page_kib);
    std::printf("}");
  }
  std::printf("}\n");
  return 0;
}
