// mkcard: makes a stored card for the simulated reader from its fields and a picture,
// or writes the demo deck.
//
//   mkcard --name 陈晓 --sex 1 --nation 01 --birth 19850312 --address ... --id ...
//          --issuer ... --from 20150601 --to 20350601 --photo face.png OUT
//        writes OUT.msg and OUT.wlt (put them in reader-sim/cards/ of a working directory)
//   mkcard --kind I --english-name "SMITH, JOHN" --nationality GBR --id GBR110012345678 ...
//        makes a residence permit (J) or a foreigner's card (I, Y) the same way
//   mkcard --demo DIR
//        writes the demo cards DIR/NAME.msg + DIR/NAME.wlt and lists the people
#include "readersim/card_writer.h"
#include "readersim/demo_deck.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QImage>
#include <cstdio>

namespace {

struct FieldOption {
    const char* option;
    const char* description;
    std::string CardFields::*field;
};

const FieldOption kFieldOptions[] = {
    {"name", "holder's name, up to 15 characters", &CardFields::name},
    {"sex", "sex code: 1 male, 2 female", &CardFields::sex},
    {"nation", "nation code, two digits (01-56, 98)", &CardFields::nation},
    {"birth", "birth date YYYYMMDD", &CardFields::birth},
    {"address", "address, up to 35 characters", &CardFields::address},
    {"id", "citizen ID number, 18 characters", &CardFields::idNumber},
    {"issuer", "issuing authority, up to 15 characters", &CardFields::issuer},
    {"from", "validity start YYYYMMDD", &CardFields::validFrom},
    {"to", "validity end YYYYMMDD or 长期", &CardFields::validTo},
    {"kind", "card kind: blank (resident card, the default), J (residence permit), I or Y (foreigner's card, 2017 or 2023)", &CardFields::kind},
    {"english-name", "I: English name, up to 60 capital letters", &CardFields::englishName},
    {"nationality", "I: three-letter country code", &CardFields::nationality},
    {"pass-number", "J: pass number, up to 9 characters", &CardFields::passNumber},
    {"issue-count", "J: issue count, two digits", &CardFields::issueCount},
    {"card-version", "I: card version, two digits", &CardFields::cardVersion},
    {"issuer-code", "I: issuing office code, four characters", &CardFields::issuerCode},
};

int Fail(const std::string& message)
{
    std::fprintf(stderr, "mkcard: %s\n", message.c_str());
    return 2;
}

void PrintDeck()
{
    for (const DemoCard& card : DemoDeck()) {
        const CardFields& f = card.fields;
        const std::string& name = f.name.empty() ? f.englishName : f.name;
        const char* sex = f.sex.empty() ? "" : f.sex == "1" ? "男" : "女";
        std::printf("%-18s %s %s\t%s %s %s %s %s-%s\n", card.cardName.c_str(), f.kind.c_str(), name.c_str(), sex,
                    f.nation.c_str(), f.birth.c_str(), f.idNumber.c_str(), f.validFrom.c_str(), f.validTo.c_str());
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Makes stored cards (NAME.msg + NAME.wlt) for the simulated reader.");
    parser.addHelpOption();
    const QCommandLineOption demo("demo", "write the demo deck into DIR", "DIR");
    const QCommandLineOption photo("photo", "the holder's picture (any format Qt reads)", "FILE");
    parser.addOption(demo);
    parser.addOption(photo);
    for (const FieldOption& f : kFieldOptions)
        parser.addOption(QCommandLineOption(f.option, f.description, "TEXT"));
    parser.addPositionalArgument("OUT", "base path of the card files (OUT.msg, OUT.wlt)");
    parser.process(app);

    if (parser.isSet(demo)) {
        const std::string error = WriteDemoDeck(parser.value(demo));
        if (!error.empty())
            return Fail(error);
        PrintDeck();
        return 0;
    }
    if (parser.positionalArguments().size() != 1)
        return Fail("give one OUT base path, or --demo DIR (see --help)");
    CardFields fields;
    for (const FieldOption& f : kFieldOptions)
        if (parser.isSet(f.option))
            fields.*f.field = parser.value(f.option).toStdString();
    if (!parser.isSet(photo))
        return Fail("--photo FILE is required");
    const QImage picture(parser.value(photo));
    if (picture.isNull())
        return Fail("cannot read the picture " + parser.value(photo).toStdString());
    const std::string error = WriteCard(parser.positionalArguments().first(), fields, picture);
    return error.empty() ? 0 : Fail(error);
}
