#include "app/tform1.h"

#include "app/bevel_panel.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace pelamira {

namespace {

constexpr int kClientWidth = 800;
constexpr int kClientHeight = 600;
constexpr int kTopBarHeight = 50;
constexpr int kBottomBarHeight = 80;

// Distances of the right-anchored controls from their panel's right edge.
constexpr int kBitBtn2Right = kClientWidth - 637;
constexpr int kBitBtn3Right = kClientWidth - 718;
constexpr int kLabel1Right = kClientWidth - 544;
constexpr int kBitBtn4Right = kClientWidth - 592;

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

    // Tab order: the top bar, the bottom bar, then the grid.
    const QList<QWidget*> chain
        = { BitBtn1, SpinEdit1, SpinEdit2, BitBtn2, BitBtn3, Edit1, CheckBox1, CheckBox2, Edit2, Edit3,
              CheckBox3, CheckBox4, Edit4, CheckBox5, Edit5, CheckBox6, Edit6, BitBtn4, DrawGrid1 };
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);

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

    // The view of one photo shows the names and ticks too, and gives the keys back after a click on a
    // box, once the copy is done after a click on the copy button, and when Return ends a name.
    const auto keysBackToView = [this] {
        if (photoViewOpen())
            photoView_->setFocus();
    };
    for (QCheckBox* box : categoryBoxes()) {
        connect(box, &QCheckBox::toggled, this, [this] { runHandler([this] { showViewCategories(); }); });
        connect(box, &QCheckBox::clicked, this, keysBackToView);
    }
    connect(BitBtn4, &QPushButton::clicked, this, keysBackToView);
    for (QLineEdit* edit : categoryEdits()) {
        connect(
            edit, &QLineEdit::textChanged, this, [this] { runHandler([this] { showViewCategories(); }); });
        connect(edit, &QLineEdit::returnPressed, this, keysBackToView);
    }
}

QRect TForm1::photoViewGeometry() const
{
    return QRect(0, 0, width(), std::max(0, height() - kBottomBarHeight));
}

void TForm1::placeRightAnchored()
{
    const int w = width();
    Panel1->setGeometry(0, 0, w, kTopBarHeight);
    Panel2->setGeometry(0, height() - kBottomBarHeight, w, kBottomBarHeight);
    DrawGrid1->setGeometry(0, kTopBarHeight, w, std::max(0, height() - kTopBarHeight - kBottomBarHeight));
    BitBtn2->move(w - kBitBtn2Right, BitBtn2->y());
    BitBtn3->move(w - kBitBtn3Right, BitBtn3->y());
    Label1->move(w - kLabel1Right, Label1->y());
    BitBtn4->move(w - kBitBtn4Right, BitBtn4->y());
    if (FilterButton)
        placeFilterButton();
    if (readOnlyNotice_)
        showReadOnly();
    if (photoView_)
        photoView_->setGeometry(photoViewGeometry());
}

} // namespace pelamira
