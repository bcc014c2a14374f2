#include "app/pelamira_application.h"
#include "app/tform1.h"
#include "formats/raw_preview.h"
#include "platform/app_error.h"
#include "platform/paths.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/termination_watch.h"
#include "sidecars/xmp_toolkit.h"

int main(int argc, char** argv)
{
    // Before any thread starts, as exiv2 asks.
    pelamira::initializeXmp();
    // Camera raw files are read by a helper process, so that a file that breaks LibRaw cannot end
    // this one.
    pelamira::RawReader::readInHelper(pelamira::helperProgramPath("pelamira-raw"));
    pelamira::PelamiraApplication app(argc, argv);
    pelamira::QtDialogs dialogs;
    std::unique_ptr<pelamira::TForm1> form;
    try {
        form = std::make_unique<pelamira::TForm1>(dialogs, pelamira::executablePath());
    } catch (const pelamira::AppError& error) {
        // Without its settings the window would run on half-built: say why and stop.
        dialogs.showMessage(error.what());
        return 1;
    }
    dialogs.setOwner(form.get());
    pelamira::TerminationWatch termination;
    form->closeWhenAsked(termination);
    form->show();
    // A folder handed over by a file manager ("Open with") or typed after the command. The
    // application object has taken its own options out of argv; the path keeps its bytes.
    if (argc > 1)
        form->openFolderAtStart(argv[1]);
    return app.exec();
}
