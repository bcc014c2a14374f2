#include "app/tform1.h"

#include "app/bevel_panel.h"
#include "app/name_box_keys.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>

namespace pelamira {

namespace {

constexpr int kClientWidth = 800;
constexpr int kClientHeight = 600;
constexpr int kTopBarHeight = 50;
constexpr int kBottomBarHeight = 80;

// Distances of the right-anchored controls from their panel's right edge.
constexpr int kBitBtn2Right = kClientWidth - 637;
constexpr int kBitBtn3Right = kClientWidth - 718;
// The page label keeps its right edge where it was designed (80 px wide at 544) and grows to the
// left when its text needs more room.
constexpr int kLabel1RightEdge = kClientWidth - (544 + 80);
constexpr int kBitBtn4Right = kClientWidth - 592;

// Narrower than the bars as laid out above need, each bar takes a second row: the top bar puts the
// filter and the page controls below the counts and the folder button; the bottom bar puts the
// copy button (and the notices) below the names.
constexpr int kTopSecondRow = 32;
constexpr int kTopBarTwoRowsHeight = kTopBarHeight + kTopSecondRow - 2;
constexpr int kCopyButtonWidth = 199;
constexpr int kCopyButtonTwoRowsTop = 70;
constexpr int kCopyButtonTwoRowsHeight = 34;
constexpr int kBottomBarTwoRowsHeight = kCopyButtonTwoRowsTop + kCopyButtonTwoRowsHeight + 8;
constexpr int kBarMargin = 8;
// The room the grid keeps at the least: rows of cells still large enough for a caption and a
// picture.
constexpr int kGridMinimumHeight = 200;
// The filter button's least width, and the gaps around it in the top bar.
constexpr int kFilterMinimumWidth = 80;
constexpr int kGapAfterFolderButton = 6;
constexpr int kGapBeforePageLabel = 8;
// Least room between the category names and the copy button, and the least width of the notices
// between them (a folder only looked at, a tick refused) that keeps them legible.
constexpr int kGapBeforeCopyButton = 8;
constexpr int kGapAfterNames = 9;
constexpr int kNoticeLeastWidth = 100;
// The least width of the window: five columns of cells 120 px wide.
constexpr int kLeastWidth = 600;

int rightmostEdge(const std::initializer_list<const QWidget*> controls)
{
    int edge = 0;
    for (const QWidget* control : controls)
        edge = std::max(edge, control->geometry().right() + 1);
    return edge;
}

} // namespace

void TForm1::buildLayout()
{
    setWindowTitle(QStringLiteral("Pelamira"));
    QIcon icon;
    for (int size : { 16, 32, 48, 64, 128, 256 })
        icon.addFile(QStringLiteral(":/icons/icon-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);
    resize(kClientWidth, kClientHeight);
    move(309, 147);

    Panel1 = new BevelPanel(this);
    Panel1->setGeometry(0, 0, kClientWidth, kTopBarHeight);
    DrawGrid1 = new DrawGrid(this);
    DrawGrid1->setGeometry(0, kTopBarHeight, kClientWidth, kClientHeight - kTopBarHeight - kBottomBarHeight);
    Panel2 = new BevelPanel(this);
    Panel2->setGeometry(0, kClientHeight - kBottomBarHeight, kClientWidth, kBottomBarHeight);

    auto button = [](QWidget* parent, const char* text, QRect geometry) {
        auto* b = new QPushButton(QString::fromUtf8(text), parent);
        b->setGeometry(geometry);
        return b;
    };
    BitBtn1 = button(Panel1, "開啟來源目錄", { 352, 9, 92, 30 });
    SpinEdit1 = new QSpinBox(Panel1);
    SpinEdit1->setGeometry(112, 15, 50, 20);
    SpinEdit1->setRange(3, 5);
    SpinEdit1->setValue(5);
    SpinEdit2 = new QSpinBox(Panel1);
    SpinEdit2->setGeometry(280, 15, 50, 20);
    SpinEdit2->setRange(2, 4);
    SpinEdit2->setValue(3);
    BitBtn2 = button(Panel1, "上頁", { 637, 9, 76, 30 });
    BitBtn3 = button(Panel1, "下頁", { 718, 9, 76, 30 });

    QFont labelFont(QString::fromUtf8("微軟正黑體"));
    labelFont.setPixelSize(16);
    labelFont.setStyleHint(QFont::SansSerif, QFont::PreferDefault);
    auto sizedLabel = [&labelFont](QWidget* parent, const char* text, QPoint at) {
        auto* label = new QLabel(QString::fromUtf8(text), parent);
        label->setFont(labelFont);
        label->move(at);
        label->adjustSize();
        return label;
    };
    Label7 = sizedLabel(Panel1, "橫軸照片數量", { 8, 16 });
    Label8 = sizedLabel(Panel1, "直軸照片數量", { 176, 15 });
    Label1 = new QLabel(QString::fromUtf8("頁次 0 / 0"), Panel1);
    Label1->setGeometry(544, 16, 80, 15);

    auto edit = [](QWidget* parent, const char* text, QPoint at) {
        auto* e = new QLineEdit(QString::fromUtf8(text), parent);
        e->setGeometry(at.x(), at.y(), 112, 20);
        return e;
    };
    auto box = [](QWidget* parent, QPoint at) {
        auto* c = new QCheckBox(parent);
        c->setGeometry(at.x(), at.y(), 18, 17);
        return c;
    };
    Edit1 = edit(Panel2, "名稱可修改_01", { 40, 13 });
    CheckBox1 = box(Panel2, { 19, 14 });
    CheckBox2 = box(Panel2, { 19, 42 });
    Edit2 = edit(Panel2, "名稱可修改_02", { 40, 41 });
    Edit3 = edit(Panel2, "名稱可修改_03", { 192, 13 });
    CheckBox3 = box(Panel2, { 172, 17 });
    CheckBox4 = box(Panel2, { 172, 44 });
    Edit4 = edit(Panel2, "名稱可修改_04", { 192, 42 });
    CheckBox5 = box(Panel2, { 328, 17 });
    Edit5 = edit(Panel2, "名稱可修改_05", { 348, 13 });
    CheckBox6 = box(Panel2, { 328, 45 });
    Edit6 = edit(Panel2, "名稱可修改_06", { 348, 41 });
    BitBtn4 = button(Panel2, "複製 JPG 到新分類目錄中", { 592, 13, 199, 54 });
    // The boxes run down the columns (1 2 / 3 4 / 5 6), not in reading order: each shows its digit
    // key in the free room to its left.
    QFont digitFont = font();
    digitFont.setPixelSize(11);
    int digit = 1;
    for (QCheckBox* tick : { CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5, CheckBox6 }) {
        auto* label = new QLabel(QString::number(digit), Panel2);
        label->setObjectName(QStringLiteral("CategoryDigit%1").arg(digit));
        label->setFont(digitFont);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(tick->x() - 12, tick->y(), 10, tick->height());
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        ++digit;
    }

    connect(BitBtn1, &QPushButton::clicked, this, [this] { runHandler([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { runHandler([this] { BitBtn2Click(); }); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { runHandler([this] { BitBtn3Click(); }); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { runHandler([this] { BitBtn4Click(); }); });
    connect(SpinEdit1, &QSpinBox::valueChanged, this, [this] { runHandler([this] { SpinEdit1Change(); }); });
    connect(SpinEdit2, &QSpinBox::valueChanged, this, [this] { runHandler([this] { SpinEdit1Change(); }); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { runHandler([this] { CheckBox1Click(); }); });
    connect(CheckBox2, &QCheckBox::toggled, this, [this] { runHandler([this] { CheckBox2Click(); }); });
    connect(CheckBox3, &QCheckBox::toggled, this, [this] { runHandler([this] { CheckBox3Click(); }); });
    connect(CheckBox4, &QCheckBox::toggled, this, [this] { runHandler([this] { CheckBox4Click(); }); });
    connect(CheckBox5, &QCheckBox::toggled, this, [this] { runHandler([this] { CheckBox5Click(); }); });
    connect(CheckBox6, &QCheckBox::toggled, this, [this] { runHandler([this] { CheckBox6Click(); }); });
    DrawGrid1->setOnClick([this] { runHandler([this] { DrawGrid1Click(); }); });
    DrawGrid1->setOnSelectCell([this](int col, int row, bool& canSelect) {
        runHandler([&] { DrawGrid1SelectCell(col, row, canSelect); });
    });
    DrawGrid1->setOnDrawCell([this](DrawGrid& grid, int col, int row, const QRect& rect, QPainter& canvas) {
        DrawGrid1DrawCell(grid, col, row, rect, canvas);
    });
    DrawGrid1->installEventFilter(this);
    buildCountLabels();
    buildReadOnlyNotice();
    buildKeyboard();
    buildFilterButton();
    buildSidecarControls();
    buildTabOrder();

    // The view of one photo shows the names and ticks too, and gives the keys back after a click on a
    // box, and once the copy is done after a click on the copy button.
    const auto keysBackToView = [this] {
        if (screen() != Screen::Grid)
            keysToGrid();
    };
    for (QCheckBox* box : categoryBoxes()) {
        connect(box, &QCheckBox::toggled, this, [this] { runHandler([this] { showViewCategories(); }); });
        connect(box, &QCheckBox::clicked, this, keysBackToView);
    }
    connect(BitBtn4, &QPushButton::clicked, this, keysBackToView);
    for (QLineEdit* edit : categoryEdits()) {
        connect(
            edit, &QLineEdit::textChanged, this, [this] { runHandler([this] { showViewCategories(); }); });
    }
    // Return and Escape end a name and give the keys back to the grid or the view.
    auto* nameKeys = new NameBoxKeys(
        [this] {
            session_->endRename();
            keysToGrid();
        },
        this);
    for (QLineEdit* edit : categoryEdits())
        nameKeys->watch(edit);
}

void TForm1::buildTabOrder()
{
    // Tab goes through the top bar, the bottom bar, then the grid, each bar's controls in their
    // designed order; the filter, which the design adds beside the folder button, follows it.
    const QList<QWidget*> chain = { BitBtn1, FilterButton, SpinEdit1, SpinEdit2, BitBtn2, BitBtn3, Edit1, CheckBox1,
        CheckBox2, Edit2, Edit3, CheckBox3, CheckBox4, Edit4, CheckBox5, Edit5, CheckBox6, Edit6, XmpBox,
        MoveButton, BitBtn4, DrawGrid1 };
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    // Before a folder is open (the grid takes the keys then), the keys start at the folder button.
    BitBtn1->setFocus();
}

QRect TForm1::photoViewGeometry() const
{
    return QRect(0, 0, width(), std::max(0, height() - Panel2->height()));
}

int TForm1::topBarOneRowWidth() const
{
    // The controls anchored to the left keep their place, those anchored to the right their
    // distance from the right edge: below this width they would run into each other.
    const int topLeft = rightmostEdge({ Label7, SpinEdit1, Label8, SpinEdit2, BitBtn1 });
    const int filter = FilterButton ? kGapAfterFolderButton + kFilterMinimumWidth : 0;
    return topLeft + filter + kGapBeforePageLabel + Label1->width() + kLabel1RightEdge;
}

int TForm1::bottomBarOneRowWidth() const
{
    return namesRight() + kGapAfterNames + kNoticeLeastWidth + kGapBeforeCopyButton + kBitBtn4Right;
}

int TForm1::namesRight() const
{
    return rightmostEdge({ Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, CheckBox1, CheckBox2, CheckBox3,
        CheckBox4, CheckBox5, CheckBox6 });
}

bool TForm1::bottomBarTwoRows() const
{
    return Panel2->height() != kBottomBarHeight;
}

QSize TForm1::layoutMinimumSize() const
{
    // Both bars in two rows: the counts and the folder button, and the names, are as wide as
    // they get.
    const int top = std::max(rightmostEdge({ Label7, SpinEdit1, Label8, SpinEdit2, BitBtn1 }),
                        kBarMargin + kFilterMinimumWidth + kGapBeforePageLabel + Label1->width() + kLabel1RightEdge
                            - kBarMargin)
        + kBarMargin;
    const int bottom = std::max(namesRight() + kBarMargin, kBarMargin + kBitBtn4Right);
    return QSize(std::max({ top, bottom, kLeastWidth }),
        kTopBarTwoRowsHeight + kGridMinimumHeight + kBottomBarTwoRowsHeight);
}

void TForm1::placeRightAnchored()
{
    const int w = width();
    const bool topTwoRows = w < topBarOneRowWidth();
    const bool bottomTwoRows = w < bottomBarOneRowWidth();
    const int top = topTwoRows ? kTopBarTwoRowsHeight : kTopBarHeight;
    const int bottom = bottomTwoRows ? kBottomBarTwoRowsHeight : kBottomBarHeight;
    Panel1->setGeometry(0, 0, w, top);
    Panel2->setGeometry(0, height() - bottom, w, bottom);
    DrawGrid1->setGeometry(0, top, w, std::max(0, height() - top - bottom));
    const int row = topTwoRows ? kTopSecondRow : 0;
    BitBtn2->move(w - kBitBtn2Right, 9 + row);
    BitBtn3->move(w - kBitBtn3Right, 9 + row);
    Label1->move(w - kLabel1RightEdge - Label1->width(), 16 + row);
    if (bottomTwoRows)
        BitBtn4->setGeometry(
            w - kBitBtn4Right, kCopyButtonTwoRowsTop, kCopyButtonWidth, kCopyButtonTwoRowsHeight);
    else
        BitBtn4->setGeometry(w - kBitBtn4Right, 13, kCopyButtonWidth, 54);
    placeSidecarControls();
    if (FilterButton)
        placeFilterButton();
    if (readOnlyNotice_)
        showReadOnly();
    if (photoView_)
        photoView_->setGeometry(photoViewGeometry());
    if (compareView_)
        compareView_->setGeometry(photoViewGeometry());
}

} // namespace pelamira
