// The desktop pickers of the negotiation room: the system's open dialog for the album and files, the
// size read from the file system, no camera, and no dialog without the file-selection service.

#include "core/platform/platform_exception.h"
#include "core/platform/platform_providers.h"
#include "core/state/provider_container.h"
#include "features/workspace/application/negotiation_pickers.h"
#include "support/fake_chat_media.h"
#include "support/wait_for.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

// Checks the pickers that negotiationPickersProvider gives on the desktop, with a fake dialog
// registered as the file-selection plugin. The provider finds the dialog through the registry set
// in its container, and a picked path comes back as a bare file name, with the size added for
// files. A real file of 1280 bytes is written first, because the size is read from disk.
TEST(NegotiationPickersTest, TheDesktopPickersUseTheOpenDialogAndHaveNoCamera)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"offer.pdf"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1280, 'x'));
    file.close();

    // The dialog and the registry are handed on by address, so they are declared before the
    // container and outlive it.
    velmora::testing::FakeChatFilePicker dialog;
    platform::PluginRegistry registry;
    registry.add(QString(platform::kFileSelectionPlugin), &dialog);
    state::ProviderContainer container;
    container.set(platform::pluginRegistryProvider, &registry);
    const std::shared_ptr<NegotiationPickers> pickers = container.read(negotiationPickersProvider);

    // With nothing picked yet, an image comes back as no value and files as an empty list, not as
    // an exception.
    EXPECT_EQ(velmora::testing::waitFor(pickers->pickImage(NegotiationImageSource::gallery)), std::nullopt);
    EXPECT_TRUE(velmora::testing::waitFor(pickers->pickFiles()).isEmpty());
    // This one pick answers both calls below.
    dialog.pick(path);
    EXPECT_EQ(velmora::testing::waitFor(pickers->pickImage(NegotiationImageSource::gallery)), u"offer.pdf"_s);
    EXPECT_EQ(velmora::testing::waitFor(pickers->pickFiles()),
              (QList<NegotiationPickedFile>{{u"offer.pdf"_s, 1280}}));
    EXPECT_TRUE(dialog.filters.first().contains(u"*.png"_s)) << "the album asks for pictures";
    EXPECT_EQ(dialog.filters.last(), QString()) << "a file of any type";
    EXPECT_THROW(velmora::testing::waitFor(pickers->pickImage(NegotiationImageSource::camera)),
                 platform::PlatformException);

    // With no registry set, the pick throws, which tells a missing service from a dialog closed
    // without a choice.
    state::ProviderContainer bare;
    const std::shared_ptr<NegotiationPickers> none = bare.read(negotiationPickersProvider);
    EXPECT_THROW(velmora::testing::waitFor(none->pickFiles()), platform::PlatformException);
}

} // namespace
} // namespace velmora::workspace
