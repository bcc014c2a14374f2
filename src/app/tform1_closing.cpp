#include "app/tform1.h"

#include "platform/app_error.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <QLineEdit>
#include <QSpinBox>

namespace pelamira {

namespace {

const char* const kSection = "PARAMETER";

} // namespace

void TForm1::closeWhenAsked(TerminationWatch& watch)
{
    connect(&watch, &TerminationWatch::requested, this, [this] { close(); });
}

void TForm1::FormClose()
{
    // A settings file that cannot be written must not keep the window open or cost the ticks:
    // the failure is shown and closing goes on.
    try {
        // A line break would end the value early and put the rest into the file as lines of
        // their own: such a folder is not remembered, and the settings keep the one before.
        const std::string& folder = session_->sourceDir();
        if (folder.find_first_of("\r\n") == std::string::npos)
            SettingsIni->writeString(kSection, "LastOpenPath", folder);
        SettingsIni->writeInteger(kSection, "SpinEdit1_Value", SpinEdit1->value());
        SettingsIni->writeInteger(kSection, "SpinEdit2_Value", SpinEdit2->value());
    } catch (const AppError& error) {
        ShowAppException(error);
    }
    rememberWindowPlace();
    rememberLastPhoto();

    // The sidecars of the last changes are written before the window goes.
    session_->settleSidecars();

    // A list left over from a failed change of folder belongs to another folder: save it nowhere.
    // Work whose folder was renamed or removed meanwhile goes to a recovery copy.
    if (const auto saved = session_->keepWork(true))
        tellSaved(*saved, "關閉視窗後，這些勾選和分類名稱將會遺失。");

    // Nothing more to decode: the pictures and the work on them go.
    thumbLoader_->want(session_->photoListId(), {});
}

} // namespace pelamira
