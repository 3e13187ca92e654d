// Form1's part of the location catalogue: ReadDataFile, Edit Data File, Update Data and
// the handlers of the four pickers. The rules (what a load reads, what a picker's text
// finds and copies, what a cell says) are the model's; this file moves its results into
// the widgets.
#include "app/dstbox.h"
#include "app/form1.h"
#include "clock/clockface.h"
#include "desktop/messages.h"
#include "locations/editorcommand.h"
#include "locations/editorlaunch.h"
#include "locations/locationtable.h"

#include <QAction>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>

namespace vintora {

void Form1::wireLocations()
{
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Form1::Command3_Click);
    connect(mnuFileEdit, &QAction::triggered, this, &Form1::Command2_Click);
    connect(mnuFileUpdate, &QAction::triggered, this, &Form1::Command3_Click);
    // The action inverts its own mark before it reports the click; the command does.
    connect(mnuViewDSTLocations, &QAction::triggered, this, [this] {
        mnuViewDSTLocations->setChecked(!mnuViewDSTLocations->isChecked());
        mnuViewDSTLocations_Click();
    });

    for (int k = 0; k < int(Combo1.size()); ++k) {
        QComboBox *picker = Combo1[k];
        // Inline completion would turn a typed letter into a whole name; a text that is
        // no name must fall back to the first entry instead. The one the editable box
        // made goes too: kept, it would still follow every refill of the list.
        delete picker->completer();
        picker->setCompleter(nullptr);
        // Sizing to the contents would measure every name of a long list on first show.
        picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // Rows of one font and no icon are all one height: the list's first opening then
        // lays out only the rows it shows, not every name of the catalogue.
        if (auto *list = qobject_cast<QListView *>(picker->view()))
            list->setUniformItemSizes(true);
        // The load's warning names any name longer than this.
        picker->lineEdit()->setMaxLength(MaxNameLength);
        connect(picker, &QComboBox::editTextChanged, this, [this, k] { pickerTextChanged(k); });
        connect(picker, &QComboBox::activated, this, [this, k] { Combo1_Click(k); });
    }
}

void Form1::ReadDataFile()
{
    QString warning;
    loadDataFile(false, warning);
    if (!warning.isEmpty())
        showWarning(this, warning);
}

bool Form1::loadDataFile(bool keepOnFailure, QString &warning)
{
    const ClockModel::CatalogueLoad load = model_.loadCatalogue(keepOnFailure);
    warning = load.warning;
    if (!load.loaded)
        return false;
    // The four lists share the one sorted list's storage; refilling a list resets it,
    // emptying it first.
    const QStringList &names = model_.names();
    fillingPickers_ = true;
    for (int k = 0; k < int(Combo1.size()); ++k) {
        QComboBox *picker = Combo1[k];
        // createCells gave each picker its list.
        static_cast<QStringListModel *>(picker->model())->setStringList(names);
        // Filling an empty list selects its first entry; the text stays empty until the
        // caller sets it, so that setting is a real change.
        picker->setCurrentIndex(-1);
        picker->setEditText(QString());
        pickerRow_[k] = -1;
    }
    fillingPickers_ = false;
    return true;
}

void Form1::Command2_Click()
{
    // Said before the editor opens, not when an hour's edits fail to save.
    // The tie file lies in the same folder: one warning says it for both.
    QString text = dataFileNotWritableWarning(model_.DataPath);
    if (text.isEmpty())
        text = dataFileNotWritableWarning(model_.ZonesPath);
    if (!text.isEmpty())
        showWarning(this, text);
    // One launch per click, gone once its editor is known to run or to have failed; a
    // warning may come a moment later, while the clocks keep ticking.
    // The tie file opens beside the catalogue, in the same editor.
    auto *launch = new EditorLaunch(this);
    connect(launch, &EditorLaunch::finished, launch, &QObject::deleteLater);
    connect(launch, &EditorLaunch::warning, this,
            [this](const QString &said) { showWarning(this, said); });
    launch->start(model_.EditorSetting, {model_.DataPath, model_.ZonesPath});
}

void Form1::Command3_Click()
{
    std::array<QString, CellCount - 1> kept;
    for (int k = 0; k < int(Combo1.size()); ++k)
        kept[k] = model_.placeToKeep(k);
    QString warning;
    if (loadDataFile(true, warning)) {
        const BusyGuard busy(model_.Busy);
        for (int k = 0; k < int(Combo1.size()); ++k)
            setPickerText(k, kept[k]);
    }
    // Only now: the box is modal and the window shows behind it, pickers filled again.
    if (!warning.isEmpty())
        showWarning(this, warning);
}

void Form1::Combo1_Click(int index)
{
    lookupAndCopy(index);
}

void Form1::Combo1_Change(int index)
{
    lookupAndCopy(index);
    Timer_Timer();
}

void Form1::pickerTextChanged(int index)
{
    model_.setPickerText(index, Combo1[index]->currentText());
    if (fillingPickers_)
        return;
    const int row = Combo1[index]->currentIndex();
    if (row != pickerRow_[index]) {
        // The list's own choice moved the row and wrote its text; its Click follows.
        pickerRow_[index] = row;
        return;
    }
    Combo1_Change(index);
}

void Form1::setPickerText(int index, const QString &text)
{
    QComboBox *picker = Combo1[index];
    if (picker->currentText() == text)
        Combo1_Change(index); // an equal text is no change, yet the caller chose anew
    else
        picker->setEditText(text);
}

void Form1::lookupAndCopy(int index)
{
    model_.lookupAndCopy(index);
}

void Form1::placeCopied(int index)
{
    // Keep the list's row on the name shown, so that choosing that name from the list
    // again is told apart from an edit.
    QComboBox *picker = Combo1[index];
    const int row = picker->findText(picker->currentText(),
                                     Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (row >= 0 && row != picker->currentIndex()) {
        pickerRow_[index] = row;
        picker->setCurrentIndex(row);
    }
}

void Form1::boxSet(int cell)
{
    DST[cell]->setValue(model_.dstValue(cell));
}

void Form1::boxEnabledSet(int cell)
{
    DST[cell]->setEnabled(model_.dstEnabled(cell));
}

void Form1::pickerTextSet(int index)
{
    Combo1[index]->setEditText(model_.pickerText(index));
}

void Form1::cellDescribed(int index)
{
    describeCell(index);
}

void Form1::describeCell(int index)
{
    const int cell = index + 1;
    const QString text = model_.cellDescription(index);
    if (HomeDigitalTime[cell]->toolTip() != text) {
        HomeTime[cell]->setToolTip(text);
        HomeDigitalTime[cell]->setToolTip(text);
        HomeDigitalTime[cell]->setAccessibleDescription(text);
    }
    DST[cell]->setToolTip(model_.boxDescription(index));
}

void Form1::matchDeferredNames()
{
    if (model_.matchDeferredNames())
        Timer_Timer();
}

void Form1::mnuViewDSTLocations_Click()
{
    model_.mnuViewDSTLocations_Click();
    mnuViewDSTLocations->setChecked(model_.AutoDstLocations);
    Timer_Timer();
}

} // namespace vintora
