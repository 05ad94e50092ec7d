// test_track_package.cpp -- the package reader: message sequences, early ends, settings, output
// files, what is not a file, and its texts in UTF-8
#include <dirent.h>         // Required for: counting open descriptors in /proc/self/fd
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>       // Required for: mkfifo
#include <sys/un.h>
#include <unistd.h>         // Required for: chdir, getcwd

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "allegro_test.h"

using namespace std::string_literals;
namespace fs = std::filesystem;

// The reader's first message as the single-byte format shows it; TrackPackageInUtf8 expects the
// same text with its one high byte widened to two UTF-8 bytes.
static const std::string DEBUT = "d\xE9" "but";

// Each test runs in a fresh temporary working directory that holds unpack/
class TrackPackage : public ::testing::Test {
protected:
    // home is the directory to return to in TearDown; work is the mkdtemp folder, removed whole
    // afterwards.
    fs::path home, work;

    void SetUp() override
    {
        start_allegro_without_display();
        char name[] = "/tmp/trackview-unpack-test.XXXXXX";

        // mkdtemp rewrites the XXXXXX in place, which is why name is a writable array and not a
        // string literal.
        ASSERT_NE(mkdtemp(name), nullptr);
        work = name;
        home = fs::current_path();
        fs::create_directory(work / "unpack");
        // The reader opens its outputs by relative names under unpack/, so the process's working
        // directory is moved into the temporary folder.
        fs::current_path(work);
    }

    void TearDown() override
    {
        // The working directory is restored before remove_all, so the process never stays inside a
        // removed folder.
        fs::current_path(home);
        fs::remove_all(work);
    }

    static void write_file(const fs::path &path, const std::string &bytes)
    {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before unpack opens it.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Writes the package as "package", reads it, and returns the texts shown
    static std::vector<std::string> unpack_bytes(const std::string &bytes, int &result)
    {
        write_file("package", bytes);
        return unpack_named("package", result);
    }

    static std::vector<std::string> unpack_named(std::string name, int &result)
    {
        // Cleared first, so the returned vector holds only the texts shown by this one call.
        captured_messages().clear();
        result = unpack(name.data());
        return captured_messages();
    }
};

// Counts every entry of /proc/self/fd, including "." and ".." and the descriptor opendir itself
// holds; those extras are in both counts, so only a difference between two counts means a leaked
// file.
static int open_descriptors()
{
    int  count = 0;
    DIR *fds   = opendir("/proc/self/fd");

    while (readdir(fds))
        count++;
    closedir(fds);
    return count;
}

static std::string ended(const std::string &where, const std::string &package = "package")
{
    return "track package \"" + package + "\" ended early: end of file " + where;
}

// Any value a package's mode bytes cannot give, since those are 0 to 255; finding it afterwards
// shows the settings were never written.
static const int UNTOUCHED = -7;       // settings before each case; kept when no "mode OK" is shown

struct package_case {
    const char              *name;
    std::string              bytes;
    std::vector<std::string> messages;
    // The values settings[0] and settings[1] must hold after the read.
    int                      settings_0, settings_1;
};

static const std::string NO_MARKER = ended("before the marker C");
static const std::string NO_MODES  = ended("in the two mode bytes");
static const std::string NO_FIRST  = ended("in the first field, before its delimiter /");
static const std::string NO_NAME   = ended("in the name field, before its delimiter /");

// Each case traces the messages byte by byte. For "C/C5/AB/": C is the marker; '/' and 'C' are
// taken as the two mode bytes, giving "mode OK 47 67"; '5' (53) is shown as a number, then the
// delimiter '/' (47) and "ok"; A and B give "posi 1" and "posi 2"; the name "AB" comes last. An
// empty name is shown as "0", while a name that starts with a zero byte is counted and shown as
// "".
static const package_case package_cases[] = {
    { "EmptyFields", "C\x01\x02//"s,
      { DEBUT, "lecture", "mode OK 1 2", "47", "ok", "0" }, 1, 2 },
    { "ModeBytesAreNotMarkersOrDelimiters", "C/C5/AB/"s,
      { DEBUT, "lecture", "mode OK 47 67", "53", "47", "ok", "posi 1", "posi 2", "AB" }, 47, 67 },
    { "LowerCaseCPreambleAndExtremeModes", "cccccC\x00\xff/x/"s,
      { DEBUT, "lecture", "mode OK 0 255", "47", "ok", "posi 1", "x" }, 0, 255 },
    { "PreambleOfSlashesZeroAndHighBytes", "//\x00\xE9\x63\x80" "C\x10\x20\x43\x80/N/"s,
      { DEBUT, "lecture", "mode OK 16 32", "67", "128", "47", "ok", "posi 1", "N" }, 16, 32 },
    { "ZeroByteInNameEndsTheTextNotTheCount", "C\x01\x02/A\0B/"s,
      { DEBUT, "lecture", "mode OK 1 2", "47", "ok", "posi 1", "posi 2", "posi 3", "A" }, 1, 2 },
    { "NameStartingWithZeroByteShowsNothing", "C\x01\x02/\0/"s,
      { DEBUT, "lecture", "mode OK 1 2", "47", "ok", "posi 1", "" }, 1, 2 },
    { "RestAfterNameDelimiterIsNotRead", "C\x01\x02/A/" "BC/\x05/xyz/"s,
      { DEBUT, "lecture", "mode OK 1 2", "47", "ok", "posi 1", "A" }, 1, 2 },
    { "EndsAtOnce", ""s,
      { DEBUT, NO_MARKER }, UNTOUCHED, UNTOUCHED },
    { "EndsInPreamble", "ccc/\x00/"s,
      { DEBUT, NO_MARKER }, UNTOUCHED, UNTOUCHED },
    { "EndsBeforeModeBytes", "C"s,
      { DEBUT, "lecture", NO_MODES }, UNTOUCHED, UNTOUCHED },
    { "EndsAfterOneModeByte", "C\x07"s,
      { DEBUT, "lecture", NO_MODES }, UNTOUCHED, UNTOUCHED },
    { "EndsBeforeFirstField", "C\x01\x02"s,
      { DEBUT, "lecture", "mode OK 1 2", NO_FIRST }, 1, 2 },
    { "EndsInFirstField", "C\x01\x02\x05\x06"s,
      { DEBUT, "lecture", "mode OK 1 2", "5", "6", NO_FIRST }, 1, 2 },
    { "EndsBeforeName", "C\x01\x02/"s,
      { DEBUT, "lecture", "mode OK 1 2", "47", "ok", NO_NAME }, 1, 2 },
    { "EndsInName", "C\x01\x02/AB"s,
      { DEBUT, "lecture", "mode OK 1 2", "47", "ok", "posi 1", "posi 2", NO_NAME }, 1, 2 },
};

// Lets GoogleTest print the case by its name instead of dumping the struct's bytes.
static void PrintTo(const package_case &c, std::ostream *os)
{
    *os << c.name;
}

class PackageCases : public TrackPackage, public ::testing::WithParamInterface<package_case> {};

TEST_P(PackageCases, ShowTheseMessagesAndCloseEveryFile)
{
    const package_case &c = GetParam();
    // rfind with position 0 tests for a prefix: a case counts as complete when its last message is
    // not an early-end text, and only then must unpack return 0.
    const bool complete = c.messages.back().rfind("track package", 0) != 0;   // no early-end message
    int        result   = -1;

    // Both settings start at UNTOUCHED so that cases ending before "mode OK" can show they were
    // left alone.
    settings[0] = settings[1] = UNTOUCHED;
    // Counted before the call, so any descriptor unpack leaves open shows up as a difference.
    const int fds_before = open_descriptors();

    EXPECT_EQ(unpack_bytes(c.bytes, result), c.messages);
    EXPECT_EQ(open_descriptors(), fds_before) << "a file is left open";
    if (complete)
        EXPECT_EQ(result, 0);
    else
        EXPECT_NE(result, 0);
    EXPECT_EQ(settings[0], c.settings_0);
    EXPECT_EQ(settings[1], c.settings_1);
}

INSTANTIATE_TEST_SUITE_P(Packages, PackageCases, ::testing::ValuesIn(package_cases),
    [](const ::testing::TestParamInfo<package_case> &info) { return std::string(info.param.name); });

TEST_F(TrackPackage, MissingPackageIsReportedAndNothingElse)
{
    int result = 0;

    // Two distinct values, so that a write to either setting would be seen.
    settings[0] = 3;
    settings[1] = 4;
    EXPECT_EQ(unpack_named("no such package", result),
              std::vector<std::string>{ "loading error \n file : \"no such package\" not found" });
    EXPECT_NE(result, 0);
    EXPECT_EQ(settings[0], 3);
    EXPECT_EQ(settings[1], 4);
}

// What is not a regular file is refused by what it is, at once: nothing is read, and a FIFO that
// nobody writes to is not waited on
struct not_a_file_case {
    const char *name;
    void (*make)(const char *path);
    const char *kind;
};

static void make_directory(const char *path)
{
    fs::create_directory(path);
}

static void make_fifo(const char *path)
{
    ASSERT_EQ(mkfifo(path, 0600), 0);
}

static void make_link_to_fifo(const char *path)
{
    // The link target "fifo" is relative, so it resolves in the link's own folder, which is the
    // working folder.
    make_fifo("fifo");
    fs::create_symlink("fifo", path);
}

static void make_link_to_device(const char *path)
{
    // Reading /dev/zero never reaches an end and never finds the marker, so only a refusal made
    // before reading lets the test finish.
    fs::create_symlink("/dev/zero", path);
}

// The socket's name stays once the socket is closed
static void make_socket(const char *path)
{
    // Zero-filled, so the path copied below is always followed by a terminating zero.
    sockaddr_un address{};
    const int   fd = socket(AF_UNIX, SOCK_STREAM, 0);

    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof(address.sun_path), "%s", path);
    // bind creates the socket's name in the file system; that name is what the reader must find
    // and refuse.
    EXPECT_EQ(bind(fd, (sockaddr *)&address, sizeof(address)), 0);
    close(fd);
}

static const not_a_file_case not_a_file_cases[] = {
    { "Directory", make_directory, "a directory" },
    { "Fifo", make_fifo, "a named pipe (FIFO)" },
    { "LinkToFifo", make_link_to_fifo, "a symbolic link to a named pipe (FIFO)" },
    { "LinkToDevice", make_link_to_device, "a symbolic link to a character device" },
    { "Socket", make_socket, "a socket" },
};

static void PrintTo(const not_a_file_case &c, std::ostream *os)
{
    *os << c.name;
}

class NotAFile : public TrackPackage, public ::testing::WithParamInterface<not_a_file_case> {};

TEST_P(NotAFile, IsRefusedByWhatItIsAtOnce)
{
    const not_a_file_case &c = GetParam();

    c.make("package");
    // An output that already holds bytes; the checks at the end require it to be emptied although
    // the package itself is refused.
    write_file("unpack/race.bmp", "BM old picture");
    settings[0] = settings[1] = UNTOUCHED;
    captured_messages().clear();

    const int         fds_before = open_descriptors();
    // Run on its own thread so that a reader blocked on a FIFO can be timed out instead of hanging
    // the test.
    std::future<int>  reading    = std::async(std::launch::async, [] { return unpack((char *)"package"); });

    if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // a reader blocked in the open of a FIFO is let go by a writer that comes and goes
        close(open("package", O_WRONLY | O_NONBLOCK));
        // The test waits for the reader before failing, so the thread is done before TearDown
        // removes the folder it works in.
        reading.wait();
        FAIL() << "the reader waited 20 s on " << c.kind;
    }
    EXPECT_NE(reading.get(), 0);
    EXPECT_EQ(captured_messages(),
              std::vector<std::string>{ "track package \"package\": not a regular file: it is "s + c.kind });
    EXPECT_EQ(open_descriptors(), fds_before) << "a file is left open";
    EXPECT_EQ(settings[0], UNTOUCHED);
    // The outputs are still created or emptied when the package is refused.
    EXPECT_EQ(fs::file_size("unpack/race.bmp"), 0u) << "the output files are not emptied first";
    EXPECT_TRUE(fs::is_regular_file("unpack/texture.bmp"));
}

INSTANTIATE_TEST_SUITE_P(Packages, NotAFile, ::testing::ValuesIn(not_a_file_cases),
    [](const ::testing::TestParamInfo<not_a_file_case> &info) { return std::string(info.param.name); });

// A package that ends before the size the file system gave for it is read to its real end: a
// file of /sys says 4096 bytes and holds a few, none of them the marker
TEST_F(TrackPackage, PackageShorterThanItsSizeEndsWhereItEnds)
{
    // A /sys file whose reported size is larger than the bytes it actually holds.
    const char *const short_file = "/sys/devices/system/cpu/online";
    struct stat       st;

    // The test only makes sense where stat reports more bytes than the file holds.
    if (stat(short_file, &st) != 0 || st.st_size <= 64)
        GTEST_SKIP() << short_file << " is not there or tells no larger size than it holds";

    captured_messages().clear();
    // NOTE: a reader that never ends is left behind, on a thread of its own, when the test fails;
    // the test's process ends it
    auto             done    = std::make_shared<std::promise<int>>();
    std::future<int> reading = done->get_future();

    // Detached rather than run through std::async: the destructor of a future from std::async
    // would block forever on a reader that never ends.
    std::thread([done, short_file] { done->set_value(unpack((char *)short_file)); }).detach();
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the reader still reads " << short_file << " after 20 s: it does not stop where the file ends";
    EXPECT_NE(reading.get(), 0);
    EXPECT_EQ(captured_messages(), (std::vector<std::string>{ DEBUT, ended("before the marker C", short_file) }));
}

// The outputs are made only as empty regular files of the working folder's own unpack/, with one
// name, and never the package: anything else is named with the reason, nothing is created or
// emptied, the package is not read, and no file outside the folder is touched
struct output_case {
    const char              *name;
    // Called with the working folder work/track as the current directory.
    void (*make)();                         // in the working folder, which holds unpack/ and ../outside/
    const char              *package;       // the name the reader is given
    std::vector<std::string> refusals;      // "NAME: REASON", in order
};

// Contents placed outside the working folder; the listings must show they are unchanged.
static const char PRECIOUS[] = "a picture someone keeps";
static const char OLD[]      = "BM old picture";

static void write_bytes(const char *path, const char *bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

static void link_to_file_outside()
{
    // From work/track/unpack/ the path ../../outside resolves to work/outside, beside the working
    // folder.
    fs::create_symlink("../../outside/victim.bmp", "unpack/race.bmp");
}

static void dangling_link()
{
    // The target does not exist, so opening through the link would create a new file outside the
    // folder.
    fs::create_symlink("../../outside/new.bmp", "unpack/race.bmp");
}

static void hard_link_to_file_outside()
{
    fs::remove("unpack/texture.bmp");
    // Both names share one file, so emptying texture.bmp would also empty victim.bmp outside.
    fs::create_hard_link("../outside/victim.bmp", "unpack/texture.bmp");
}

static void folder_is_a_link()
{
    fs::remove_all("unpack");
    // The link is resolved from work/track, so unpack/ then names work/outside itself.
    fs::create_directory_symlink("../outside", "unpack");
}

static void folder_is_a_file()
{
    fs::remove_all("unpack");
    write_bytes("unpack", PRECIOUS);
}

static void fifo_output()
{
    ASSERT_EQ(mkfifo("unpack/race.bmp", 0600), 0);
}

static void link_to_fifo_output()
{
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    // The target is resolved from unpack/, so ../fifo is the FIFO made in the working folder.
    fs::create_symlink("../fifo", "unpack/race.bmp");
}

static void directory_output()
{
    fs::create_directory("unpack/race.bmp");
}

static void socket_output()
{
    fs::remove("unpack/texture.bmp");
    make_socket("unpack/texture.bmp");
}

static void two_bad_outputs()
{
    // Both outputs are bad, and both refusals must be shown, race.bmp first.
    link_to_file_outside();
    fs::remove("unpack/texture.bmp");
    fs::create_directory("unpack/texture.bmp");
}

static void package_as_output()
{
    // race.bmp holds a complete package, and this case passes it to the reader as the package, so
    // it is both input and output.
    write_bytes("unpack/race.bmp", "C\x01\x02/AB/");
}

static void package_hard_linked_as_output()
{
    fs::remove("unpack/texture.bmp");
    // Another name for the package's own file, which the reader must recognise as the package.
    fs::create_hard_link("package", "unpack/texture.bmp");
}

// Each output is reported as ./unpack/NAME whatever was done to it, and in every case the reader
// is given a well-formed package.
static const output_case output_cases[] = {
    { "LinkToFileOutside", link_to_file_outside, "package", { "./unpack/race.bmp: it is a symbolic link" } },
    { "DanglingLink", dangling_link, "package", { "./unpack/race.bmp: it is a symbolic link" } },
    { "HardLinkToFileOutside", hard_link_to_file_outside, "package",
      { "./unpack/texture.bmp: it has another name (a hard link), whose file would be emptied too" } },
    { "FolderIsALink", folder_is_a_link, "package",
      { "./unpack/race.bmp: its folder is a symbolic link", "./unpack/texture.bmp: its folder is a symbolic link" } },
    { "FolderIsAFile", folder_is_a_file, "package",
      { "./unpack/race.bmp: its folder unpack is not a folder", "./unpack/texture.bmp: its folder unpack is not a folder" } },
    { "Fifo", fifo_output, "package", { "./unpack/race.bmp: not a regular file: it is a named pipe (FIFO)" } },
    { "LinkToFifo", link_to_fifo_output, "package", { "./unpack/race.bmp: it is a symbolic link" } },
    { "Directory", directory_output, "package", { "./unpack/race.bmp: not a regular file: it is a directory" } },
    { "Socket", socket_output, "package", { "./unpack/texture.bmp: not a regular file: it is a socket" } },
    { "TwoBadOutputs", two_bad_outputs, "package",
      { "./unpack/race.bmp: it is a symbolic link", "./unpack/texture.bmp: not a regular file: it is a directory" } },
    { "PackageIsAnOutput", package_as_output, "unpack/race.bmp",
      { "./unpack/race.bmp: it is the package being read" } },
    { "PackageHardLinkedAsAnOutput", package_hard_linked_as_output, "package",
      { "./unpack/texture.bmp: it is the package being read" } },
};

static void PrintTo(const output_case &c, std::ostream *os)
{
    *os << c.name;
}

// Every file under folder, with its kind and content, links as they are
static std::string listing(const fs::path &folder)
{
    std::string all;

    // symlink_status does not follow links, so an unpack that is a link or a file is reported as
    // "not a folder" instead of being listed through.
    if (!fs::is_directory(fs::symlink_status(folder)))
        return fs::exists(fs::symlink_status(folder)) ? "not a folder" : "none";
    // The iterator does not follow links to directories by default, and each entry's kind is read
    // without following links, so a link is listed by its target text.
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(folder)) {
        const fs::file_status st = e.symlink_status();

        all += e.path().string() + ": ";
        if (fs::is_symlink(st))
            all += "link to " + fs::read_symlink(e.path()).string();
        else if (fs::is_regular_file(st)) {
            std::ifstream in(e.path(), std::ios::binary);

            // The whole content goes into the listing, so an output that was emptied or written
            // changes the text.
            all += std::string(std::istreambuf_iterator<char>(in), {});
        } else
            all += "other";
        all += "\n";
    }
    return all;
}

// The working folder is track/ of the test's folder, beside outside/
class HostileOutputs : public TrackPackage, public ::testing::WithParamInterface<output_case> {
protected:
    void SetUp() override
    {
        // The base fixture creates work/unpack and moves into work; this fixture then moves one
        // level down into work/track, so the outside folder is reachable only through "..".
        TrackPackage::SetUp();
        fs::create_directories(work / "track" / "unpack");
        fs::create_directory(work / "outside");
        fs::current_path(work / "track");
    }
};

TEST_P(HostileOutputs, AreNamedAndNothingIsCreatedOrEmptied)
{
    const output_case &c = GetParam();

    write_bytes("../outside/victim.bmp", PRECIOUS);
    write_bytes("unpack/texture.bmp", OLD);
    write_bytes("package", "C\x01\x02/AB/");
    // Runs after the standard files are written, so each case can replace or remove them.
    c.make();

    // Snapshots are taken after the setup, so only changes made by the reader can show up.
    const std::string outside_before = listing("../outside");
    const std::string unpack_before  = listing("unpack");
    const int         fds_before     = open_descriptors();
    // c is captured by reference; that is sound because the test always waits for the reader
    // before returning.
    std::future<int>  reading = std::async(std::launch::async, [&] { return unpack((char *)c.package); });

    if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Opening the read end of a FIFO without blocking lets a reader stuck opening race.bmp for
        // writing go on.
        close(open("unpack/race.bmp", O_RDONLY | O_NONBLOCK));
        reading.wait();
        FAIL() << "the reader waited 20 s";
    }
    std::vector<std::string> want;

    // Every refusal is prefixed with the package's name exactly as the reader was given it.
    for (const std::string &refusal : c.refusals)
        want.push_back("track package \"" + std::string(c.package) + "\" not read: " + refusal);
    EXPECT_NE(reading.get(), 0);
    EXPECT_EQ(captured_messages(), want);
    EXPECT_EQ(listing("../outside"), outside_before) << "a file outside the working folder was touched";
    EXPECT_EQ(listing("unpack"), unpack_before) << "an output was created or emptied";
    EXPECT_EQ(open_descriptors(), fds_before) << "a file is left open";
}

INSTANTIATE_TEST_SUITE_P(Outputs, HostileOutputs, ::testing::ValuesIn(output_cases),
    [](const ::testing::TestParamInfo<output_case> &info) { return std::string(info.param.name); });

// Where names come in UTF-8 (Windows), the reader's own texts and the name field's bytes, single
// bytes in ISO 8859-1, are shown in UTF-8 too; the package's name is shown as it was given
class TrackPackageInUtf8 : public TrackPackage {
protected:
    void SetUp() override
    {
        TrackPackage::SetUp();
        // Switches Allegro's text format to UTF-8 for this fixture.
        set_uformat(U_UTF8);
    }

    void TearDown() override
    {
        // Set back to ASCII so that later tests expect single-byte texts again.
        set_uformat(U_ASCII);
        TrackPackage::TearDown();
    }
};

TEST_F(TrackPackageInUtf8, TextsAndNameFieldAreShownInUtf8)
{
    const std::string name = "\xD0\xBF\xD0\xB0\xD0\xBA\xD0\xB5\xD1\x82 \xF0\x9F\x98\x80.pak";   // "пакет 😀.pak"
    int               result = -1;

    // The four bytes of the name field give four "posi" messages; in the shown name each high byte
    // becomes two UTF-8 bytes, E9 giving C3 A9 and 80 giving C2 80.
    write_file(name, "C\x01\x02/\xE9t\xE9\x80/"s);
    EXPECT_EQ(unpack_named(name, result),
              (std::vector<std::string>{ "d\xC3\xA9" "but", "lecture", "mode OK 1 2", "47", "ok", "posi 1", "posi 2",
                                         "posi 3", "posi 4", "\xC3\xA9t\xC3\xA9\xC2\x80" }));
    EXPECT_EQ(result, 0);

    // A package that ends after one mode byte, to see an early-end text in UTF-8 mode.
    write_file("short", "C\x01"s);
    EXPECT_EQ(unpack_named("short", result),
              (std::vector<std::string>{ "d\xC3\xA9" "but", "lecture", ended("in the two mode bytes", "short") }));

    fs::remove(name);
    // The not-found text quotes the UTF-8 name unchanged.
    EXPECT_EQ(unpack_named(name, result),
              std::vector<std::string>{ "loading error \n file : \"" + name + "\" not found" });
    EXPECT_NE(result, 0);
}

TEST_F(TrackPackage, OutputFilesAreCreatedOrEmptiedWhateverThePackage)
{
    // A complete package, one that ends in its mode bytes, and an empty one.
    const std::vector<std::string> packages = { "C\x01\x02/AB/"s, "C\x01"s, "" };

    for (const std::string &package : packages) {
        // When missing is 1, the package is removed, so the reader also meets a package that does
        // not exist.
        for (int missing = 0; missing < 2; missing++) {
            SCOPED_TRACE("package of " + std::to_string(package.size()) + " bytes" + (missing ? ", missing" : ""));
            int result = 0;

            // one output file is new, the other holds an old picture
            fs::remove(missing ? "unpack/race.bmp" : "unpack/texture.bmp");
            write_file(missing ? "unpack/texture.bmp" : "unpack/race.bmp", "BM old picture");
            if (missing) {
                fs::remove("package");
                unpack_named("package", result);
            } else {
                unpack_bytes(package, result);
            }
            // Checked for every package, including a short or missing one: both outputs must end
            // up as empty regular files.
            ASSERT_TRUE(fs::is_regular_file("unpack/race.bmp"));
            ASSERT_TRUE(fs::is_regular_file("unpack/texture.bmp"));
            EXPECT_EQ(fs::file_size("unpack/race.bmp"), 0u);
            EXPECT_EQ(fs::file_size("unpack/texture.bmp"), 0u);
        }
    }
}

TEST_F(TrackPackage, NoUnpackFolderDoesNotStopTheReader)
{
    int result = -1;

    fs::remove_all("unpack");
    // The read still completes and shows the name, and the missing folder is not created.
    EXPECT_EQ(unpack_bytes("C\x01\x02/AB/"s, result).back(), "AB");
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(fs::exists("unpack"));
}

// The whole name is stored; the final text is cut by the 4 KiB message buffer
TEST_F(TrackPackage, VeryLongNameIsCountedAndKeptWhole)
{
    const int   length = 100000;
    std::string name;
    int         result = -1;

    for (int i = 0; i < length; i++)
        name.push_back((char)('a' + i % 26));

    const std::vector<std::string> messages = unpack_bytes("C\x01\x02/"s + name + "/", result);

    EXPECT_EQ(result, 0);
    // Five messages come before the name field (DEBUT, "lecture", "mode OK", "47" and "ok"), then
    // one "posi" for each of the 100000 bytes, then the name itself.
    ASSERT_EQ(messages.size(), 5u + length + 1);
    EXPECT_EQ(messages[5 + length - 1], "posi 100000");
    for (int i = 0; i < length; i++)
        if (messages[5 + i] != "posi " + std::to_string(i + 1))
            FAIL() << "message " << 5 + i << " is " << messages[5 + i];
    // 4095 characters plus a terminating zero fill the 4096-byte buffer.
    EXPECT_EQ(messages.back(), name.substr(0, 4095));
}
