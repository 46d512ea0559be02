#include <QtTest>

#include <filesystem>
#include <fstream>

#include "shell/rendering/render_nodes.h"
#include "shell/rendering/rendering_choice.h"
#include "shell/rendering/rendering_option.h"

namespace fs = std::filesystem;
using shell::rendering::Path;

namespace {

// One render node of a fixture machine: its name, the driver its device link points at ("" for
// no link) and whether /dev/dri has its device file.
struct FixtureNode {
    std::string name;
    std::string driver;
    bool device_file = true;
};

// A folder standing in for /sys/class/drm (as the kernel lays it out: cardN and renderDN links
// to device folders whose device/driver link names the bound driver) and one for /dev/dri.
void make_machine(const fs::path& root, const std::vector<FixtureNode>& nodes) {
    fs::create_directories(root / "dev");
    fs::create_directories(root / "devices/card0/device");
    fs::create_directories(root / "sys");
    fs::create_directory_symlink(root / "devices/card0", root / "sys/card0");
    for (const FixtureNode& node : nodes) {
        const fs::path device = root / "devices" / node.name;
        fs::create_directories(device / "device");
        if (!node.driver.empty()) {
            fs::create_symlink("../../../bus/pci/drivers/" + node.driver, device / "device/driver");
        }
        fs::create_directory_symlink(device, root / "sys" / node.name);
        if (node.device_file) {
            std::ofstream(root / "dev" / node.name).put('\0');
        }
    }
}

using Nodes = std::vector<FixtureNode>;
using Text = std::optional<std::string>;

}  // namespace

Q_DECLARE_METATYPE(Nodes)
Q_DECLARE_METATYPE(Text)

class RenderingChoiceTest : public QObject {
    Q_OBJECT
  private slots:
    void path_for_the_machine_data() {
        QTest::addColumn<bool>("has_drm_folder");
        QTest::addColumn<Nodes>("nodes");
        QTest::addColumn<bool>("gl_forced_to_software");
        QTest::addColumn<Text>("command_line");
        QTest::addColumn<Text>("environment");
        QTest::addColumn<QString>("path");  // "gpu", "software" or "error"
        QTest::addColumn<QString>("reason_contains");

        const Text none;
        const Nodes intel{{"renderD128", "i915"}};
        QTest::newRow("no DRM folder at all (container, headless VM)")
            << false << Nodes{} << false << none << none << "software"
            << "no GPU render node";
        QTest::newRow("display only, no render node")
            << true << Nodes{} << false << none << none << "software"
            << "no GPU render node";
        QTest::newRow("llvmpipe: only a virtual GEM render node")
            << true << Nodes{{"renderD128", "vgem"}} << false << none << none << "software"
            << "renderD128: vgem";
        QTest::newRow("llvmpipe: a virtual machine's display adapter")
            << true << Nodes{{"renderD128", "qxl"}} << false << none << none << "software"
            << "software rasterizer";
        QTest::newRow("llvmpipe forced by LIBGL_ALWAYS_SOFTWARE on a GPU")
            << true << intel << true << none << none << "software"
            << "LIBGL_ALWAYS_SOFTWARE";
        QTest::newRow("render node without a bound driver")
            << true << Nodes{{"renderD128", ""}} << false << none << none << "software"
            << "no driver";
        QTest::newRow("GPU driver") << true << intel << false << none << none << "gpu"
                                    << "i915 on renderD128";
        QTest::newRow("GPU driver after a virtual GEM node")
            << true << Nodes{{"renderD128", "vgem"}, {"renderD129", "amdgpu"}} << false << none
            << none << "gpu"
            << "amdgpu on renderD129";
        QTest::newRow("GPU driver whose device file is not there")
            << true << Nodes{{"renderD128", "nvidia", false}} << false << none << none << "software"
            << "cannot be opened";

        QTest::newRow("override auto on a GPU")
            << true << intel << false << Text("auto") << none << "gpu"
            << "i915";
        QTest::newRow("override auto without a GPU")
            << false << Nodes{} << false << Text("auto") << none << "software"
            << "render node";
        QTest::newRow("override gpu without a GPU")
            << false << Nodes{} << false << Text("gpu") << none << "gpu"
            << "--rendering=gpu";
        QTest::newRow("override software on a GPU")
            << true << intel << false << Text("software") << none << "software"
            << "--rendering=software";
        QTest::newRow("override gpu from the environment")
            << false << Nodes{} << false << none << Text("gpu") << "gpu"
            << "SOLVARINDE_MEET_RENDERING=gpu";
        QTest::newRow("override software from the environment")
            << true << intel << false << none << Text("software") << "software"
            << "SOLVARINDE_MEET_RENDERING=software";
        QTest::newRow("the command line wins over the environment")
            << true << intel << false << Text("auto") << Text("software") << "gpu"
            << "i915";
        QTest::newRow("an unknown environment value under a valid command line")
            << true << intel << false << Text("software") << Text("fast") << "software"
            << "--rendering=software";

        QTest::newRow("unknown value on the command line")
            << true << intel << false << Text("fast") << none << "error"
            << "unknown rendering path \"fast\" in --rendering=fast: use auto, gpu or software";
        QTest::newRow("unknown value in the environment")
            << true << intel << false << none << Text("GPU") << "error"
            << "\"GPU\" in SOLVARINDE_MEET_RENDERING=GPU";
        QTest::newRow("option without a value")
            << true << intel << false << Text("") << none << "error"
            << "unknown rendering path \"\" in --rendering=";
    }
    void path_for_the_machine() {
        QFETCH(bool, has_drm_folder);
        QFETCH(Nodes, nodes);
        QFETCH(bool, gl_forced_to_software);
        QFETCH(Text, command_line);
        QFETCH(Text, environment);
        QFETCH(QString, path);
        QFETCH(QString, reason_contains);

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const fs::path root = folder.path().toStdString();
        if (has_drm_folder) {
            make_machine(root, nodes);
        }
        const auto found = shell::rendering::read_render_nodes(root / "sys", root / "dev");
        QCOMPARE(found.size(), has_drm_folder ? nodes.size() : 0);

        auto requested = shell::rendering::parse_override({command_line, environment});
        if (path == "error") {
            QVERIFY(!requested);
            QVERIFY2(QString::fromStdString(requested.error()).contains(reason_contains),
                     requested.error().c_str());
            return;
        }
        QVERIFY2(requested.has_value(), requested.error().c_str());
        const auto choice = shell::rendering::choose(*requested, {found, gl_forced_to_software});
        QCOMPARE(QString::fromUtf8(shell::rendering::path_name(choice.path).data()), path);
        QVERIFY2(QString::fromStdString(choice.reason).contains(reason_contains),
                 choice.reason.c_str());
        const std::string line = shell::rendering::log_line(choice);
        QVERIFY2(line.starts_with("[rendering] " + path.toStdString() + " ") &&
                     line.find('\n') == std::string::npos,
                 line.c_str());
    }

    void the_option_leaves_the_arguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("remaining");
        QTest::addColumn<Text>("value");

        QTest::newRow("no option") << QStringList{"meet", "--open-url", "solvarinde://a"}
                                   << QStringList{"meet", "--open-url", "solvarinde://a"} << Text();
        QTest::newRow("before --open-url")
            << QStringList{"meet", "--rendering=software", "--open-url", "solvarinde://a"}
            << QStringList{"meet", "--open-url", "solvarinde://a"} << Text("software");
        QTest::newRow("after the links")
            << QStringList{"meet", "--open-url", "solvarinde://a", "--rendering=gpu"}
            << QStringList{"meet", "--open-url", "solvarinde://a"} << Text("gpu");
        QTest::newRow("the last one counts")
            << QStringList{"meet", "--rendering=gpu", "--rendering=auto"} << QStringList{"meet"}
            << Text("auto");
        QTest::newRow("bare option")
            << QStringList{"meet", "--rendering"} << QStringList{"meet"} << Text("");
        QTest::newRow("unknown value is taken too, for its error")
            << QStringList{"meet", "--rendering=fast"} << QStringList{"meet"} << Text("fast");
        QTest::newRow("a longer option is not it")
            << QStringList{"meet", "--renderingx=gpu", "--render=gpu"}
            << QStringList{"meet", "--renderingx=gpu", "--render=gpu"} << Text();
        QTest::newRow("the program's own name is never taken")
            << QStringList{"--rendering=gpu"} << QStringList{"--rendering=gpu"} << Text();
    }
    void the_option_leaves_the_arguments() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, remaining);
        QFETCH(Text, value);

        std::vector<QByteArray> storage;
        for (const QString& argument : arguments) {
            storage.push_back(argument.toUtf8());
        }
        std::vector<char*> argv;
        for (QByteArray& argument : storage) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        int argc = static_cast<int>(arguments.size());

        QCOMPARE(shell::rendering::take_rendering_option(argc, argv.data()), value);
        QStringList left;
        for (int i = 0; i < argc; ++i) {
            left << QString::fromUtf8(argv[i]);
        }
        QCOMPARE(left, remaining);
        QCOMPARE(argv[argc], nullptr);
    }
};

QTEST_GUILESS_MAIN(RenderingChoiceTest)
#include "test_rendering_choice.moc"
