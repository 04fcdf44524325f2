// Runs the real velmorax in a folder of its own with a stand-in module in data/app.so (and the real media
// library in data/plugins/media.so where a test installs it).

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <elf.h>
#include <unistd.h>

#include <cstring>
#include <ostream>

namespace {

// What one run left behind. The exit code is -1 if the process did not finish in time, -2 if it
// crashed, and otherwise its own; lines holds the non-empty lines of standard output and errors
// the whole of standard error.
struct ProcessRun
{
    int exitCode = -1;
    QStringList lines;
    QString errors;
};

// Gives each test a fresh folder holding only the executable. A test installs the files it needs
// first and then calls run(), so a file left out is really absent for the host.
class HostProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A hard link keeps the executable's own folder (the host looks for data/ beside itself) without
        // copying it.
        ASSERT_TRUE(folder.isValid());
        executable = folder.filePath(QStringLiteral("velmorax"));
        // A hard link cannot cross file systems; when linking fails, a real copy takes its place.
        if (::link(VELMORAX_PATH, QFile::encodeName(executable).constData()) != 0) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORAX_PATH), executable));
        }
    }

    void installModule(const char *path)
    {
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("data")));
        // Whatever the source file is called, it gets the name app.so. QFile::copy() does not
        // overwrite, so a test can install one module only.
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(path), folder.filePath(QStringLiteral("data/app.so"))));
    }

    void installMediaLibrary()
    {
        // mkpath() also creates data when it is missing, so the order of the two install calls
        // does not matter.
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("data/plugins")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(MEDIA_LIBRARY_PATH), folder.filePath(QStringLiteral("data/plugins/media.so"))));
    }

    // Blocks until the process ends, for up to 60 seconds, so a test that expects a normal end has
    // to pass an option that makes the module finish.
    ProcessRun run(const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the host create its window without a display; the rest of
        // the environment is inherited.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.start(executable, arguments);
        ProcessRun result;
        if (!process.waitForFinished(60000)) {
            process.kill();
            // Waits again after the kill so that the process is gone before QProcess is destroyed.
            // The early return leaves the exit code at -1.
            process.waitForFinished();
            ADD_FAILURE() << "velmorax did not end";
            return result;
        }
        // After a crash exitCode() means nothing, so -2 stands in and cannot be mistaken for the 0
        // or 1 the tests expect.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
        result.lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        result.errors = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // Qt replaces XXXXXX with a unique ending and deletes the folder, with all that was installed
    // in it, when the fixture is destroyed.
    QTemporaryDir folder{QDir::current().filePath(QStringLiteral("host-process-XXXXXX"))};
    QString executable;
};

// Hex digits compare the exact bytes of an argument, whatever the encoding of the output: "ü"
// becomes c3bc.
QString hexOf(const char *utf8) { return QString::fromLatin1(QByteArray(utf8).toHex()); }

TEST_F(HostProcessTest, WithoutTheModuleTheProcessEndsWithOne)
{
    const ProcessRun result = run({});
    EXPECT_EQ(result.exitCode, 1) << qPrintable(result.errors);
    EXPECT_TRUE(result.errors.contains(QStringLiteral("app.so"))) << qPrintable(result.errors);
}

TEST_F(HostProcessTest, AModuleWithoutTheEntryEndsTheProcessWithOne)
{
    installModule(STANDIN_WITHOUT_ENTRY_PATH);
    EXPECT_EQ(run({}).exitCode, 1);
}

TEST_F(HostProcessTest, AModuleWithoutRootViewEndsTheProcessWithOne)
{
    installModule(STANDIN_MODULE_PATH);
    EXPECT_EQ(run({QStringLiteral("--no-root")}).exitCode, 1);
}

TEST_F(HostProcessTest, RunsTheModuleShowsItOnItsFirstFrameAndEndsWithZeroWhenClosed)
{
    installModule(STANDIN_MODULE_PATH);
    const ProcessRun result = run({QStringLiteral("a"), QStringLiteral("ü"), QStringLiteral("b"),
                            QStringLiteral("--close-when-shown")});
    EXPECT_EQ(result.exitCode, 0) << qPrintable(result.errors);

    // The whole list is compared, so a missing, extra or reordered line fails: first the arguments
    // as given, then the plugins in order, then the state before and after the window is shown.
    const QStringList expected{
        QStringLiteral("arg=") + hexOf("a"),
        QStringLiteral("arg=") + hexOf("\xc3\xbc"),
        QStringLiteral("arg=") + hexOf("b"),
        QStringLiteral("arg=") + hexOf("--close-when-shown"),
        QStringLiteral("plugins=audio_playback,file_saving,file_selection,cloud_platform_core,secure_storage,"
                       "webrtc,permissions,audio_recording,url_opening"),
        QStringLiteral("interfaces=9"),
        QStringLiteral("hidden-before=1"),
        QStringLiteral("shown=414x736 min=320x569"),
    };
    EXPECT_EQ(result.lines, expected) << qPrintable(result.errors);
}

// Libraries that only calls, codecs and media playback use are opened on their first use, not mapped
// when velmorax starts (a new dependency of the statically linked libwebrtc would show up here).
TEST(HostLinkTest, StartsWithoutTheLibrariesItOpensOnFirstUse)
{
    struct Row
    {
        const char *binary;
        QStringList deferred;
    };
    const Row rows[] = {
        {VELMORAX_PATH, {"libQt6Multimedia", "libavcodec", "libavutil"}},
        // The module's network library brings Qt Network and, with it, Kerberos and libproxy.
        {APP_MODULE_PATH, {"libQt6Network", "libgssapi_krb5", "libproxy"}},
    };
    for (const Row &row : rows) {
        QProcess ldd;
        // ldd lists indirect dependencies as well, so a library pulled in by another one is also
        // found. Libraries opened at run time do not appear.
        ldd.start(QStringLiteral("ldd"), {QString::fromUtf8(row.binary)});
        ASSERT_TRUE(ldd.waitForFinished(30000));
        const QString mapped = QString::fromUtf8(ldd.readAllStandardOutput());
        // Guards the checks below: if ldd printed nothing useful, every library would count as
        // absent and the test would pass for no reason.
        ASSERT_TRUE(mapped.contains(QStringLiteral("libQt6Widgets"))) << qPrintable(mapped);
        for (const QString &deferred : row.deferred)
            EXPECT_FALSE(mapped.contains(deferred)) << row.binary << " maps " << qPrintable(deferred);
    }
}

// PrintTo() uses the value as an index into its names, so both must keep the same order.
enum class ElfKind { unreadable, fixedAddressExecutable, positionIndependentExecutable, sharedObject };

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of ElfKind;
// failures then show a name instead of raw bytes.
void PrintTo(ElfKind kind, std::ostream *out)
{
    constexpr const char *names[] = {"unreadable", "fixed-address executable", "position-independent executable",
                                     "shared object"};
    *out << names[int(kind)];
}

// Fills the value byte for byte from the file, so T must be a plain struct like the ELF ones. A
// short read counts as a failure.
template<typename T>
bool readAt(QFile &file, qint64 offset, T *value)
{
    return file.seek(offset) && file.read(reinterpret_cast<char *>(value), sizeof(T)) == qint64(sizeof(T));
}

// What the dynamic loader makes of a 64-bit ELF file: a position-independent executable is of type ET_DYN,
// like a shared object, and carries DF_1_PIE in its dynamic section.
ElfKind elfKind(const QString &path)
{
    QFile file(path);
    Elf64_Ehdr header{};
    if (!file.open(QIODevice::ReadOnly) || !readAt(file, 0, &header)
        || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return ElfKind::unreadable;
    if (header.e_type == ET_EXEC)
        return ElfKind::fixedAddressExecutable;
    // Other types, such as relocatable objects and core dumps, are reported as unreadable too.
    if (header.e_type != ET_DYN)
        return ElfKind::unreadable;
    // Walks the program headers by the entry size the file states. With a table at 64 and entries
    // of 56 bytes, the entry for i = 2 lies at 64 + 2 * 56 = 176.
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        if (!readAt(file, qint64(header.e_phoff + i * header.e_phentsize), &segment))
            return ElfKind::unreadable;
        if (segment.p_type != PT_DYNAMIC)
            continue;
        // The bound admits whole entries only. At 16 bytes each, a segment of 40 bytes yields
        // those at 0 and 16; one at 32 would need 48.
        for (Elf64_Xword at = 0; at + sizeof(Elf64_Dyn) <= segment.p_filesz; at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry{};
            // DT_NULL marks the end of the table. The break leaves only this inner loop, so a file
            // without the flag goes on to the result at the end.
            if (!readAt(file, qint64(segment.p_offset + at), &entry) || entry.d_tag == DT_NULL)
                break;
            // The value is a set of bits, so the flag is tested by mask; others may be set beside
            // it.
            if (entry.d_tag == DT_FLAGS_1 && (entry.d_un.d_val & DF_1_PIE))
                return ElfKind::positionIndependentExecutable;
        }
    }
    return ElfKind::sharedObject;
}

// Address-space randomisation: velmorax and the test programs, the one that links libwebrtc included, are
// position-independent executables; the module stays a shared object.
TEST(HostLinkTest, TheExecutablesArePositionIndependent)
{
    struct Row
    {
        QString binary;
        ElfKind kind;
    };
    const Row rows[] = {
        {QStringLiteral(VELMORAX_PATH), ElfKind::positionIndependentExecutable},
        {QCoreApplication::applicationFilePath(), ElfKind::positionIndependentExecutable},
        {QStringLiteral(WEBRTC_TEST_PATH), ElfKind::positionIndependentExecutable},
        {QStringLiteral(APP_MODULE_PATH), ElfKind::sharedObject},
    };
    for (const Row &row : rows)
        EXPECT_EQ(elfKind(row.binary), row.kind) << qPrintable(row.binary);
}

// The lines of the stand-in's media probe (--probe-media).
QStringList mediaProbeLines(const ProcessRun &result)
{
    QStringList lines;
    for (const QString &line : result.lines) {
        // The output order is kept and a key may match several lines, which the tests need:
        // "multimedia=" is printed both before and after the services are used.
        for (const char *key : {"multimedia=", "player=", "recorder=", "alert="}) {
            if (line.startsWith(QLatin1String(key)))
                lines.append(line);
        }
    }
    return lines;
}

TEST_F(HostProcessTest, QtMultimediaIsMappedOnlyOnceAMediaServiceIsUsed)
{
    installModule(STANDIN_MODULE_PATH);
    installMediaLibrary();
    const ProcessRun result = run({QStringLiteral("--probe-media"), QStringLiteral("--close-when-shown")});
    EXPECT_EQ(result.exitCode, 0) << qPrintable(result.errors);
    const QStringList expected{QStringLiteral("multimedia=0"), QStringLiteral("player=ok"),
                               QStringLiteral("recorder=ok"), QStringLiteral("alert=played"),
                               QStringLiteral("multimedia=1")};
    EXPECT_EQ(mediaProbeLines(result), expected) << qPrintable(result.errors);
    EXPECT_FALSE(result.errors.contains(QStringLiteral("libraryUnavailable"))) << qPrintable(result.errors);
}

TEST_F(HostProcessTest, WithoutTheMediaLibraryTheMediaServicesFailAndTheRestRuns)
{
    installModule(STANDIN_MODULE_PATH);
    const ProcessRun result = run({QStringLiteral("--probe-media"), QStringLiteral("--close-when-shown")});
    EXPECT_EQ(result.exitCode, 0) << qPrintable(result.errors);
    // The alert line reads the same as with the library installed. The player and recorder lines
    // and the final multimedia=0 tell the two runs apart.
    const QStringList expected{QStringLiteral("multimedia=0"), QStringLiteral("player=media-unavailable"),
                               QStringLiteral("recorder=media-unavailable"), QStringLiteral("alert=played"),
                               QStringLiteral("multimedia=0")};
    EXPECT_EQ(mediaProbeLines(result), expected) << qPrintable(result.errors);
    // Logged once for the three calls, with the path it looked at.
    EXPECT_EQ(result.errors.count(QStringLiteral("[media] libraryUnavailable")), 1) << qPrintable(result.errors);
    EXPECT_TRUE(result.errors.contains(QStringLiteral("data/plugins/media.so"))) << qPrintable(result.errors);
    EXPECT_TRUE(result.lines.contains(QStringLiteral("shown=414x736 min=320x569"))) << qPrintable(result.errors);
}

TEST_F(HostProcessTest, ToolkitOptionsAreHandedToTheModuleToo)
{
    installModule(STANDIN_MODULE_PATH);
    // Qt's application classes recognise -platform and remove it with its value from the arguments
    // they are given; both must reach the module all the same.
    const ProcessRun result = run({QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--no-root")});
    EXPECT_EQ(result.exitCode, 1);
    // Only the first two lines are compared, as the --no-root argument is reported after them.
    EXPECT_EQ(result.lines.mid(0, 2),
              (QStringList{QStringLiteral("arg=") + hexOf("-platform"), QStringLiteral("arg=") + hexOf("offscreen")}));
}

} // namespace
