#!/usr/bin/python3
"""Writes the data of the whole-import benchmark in three forms with the same rows.

  import_data.py N DIR  ->  DIR/records.xml       indented, one nested level (as exported by most systems)
                            DIR/records_flat.xml  one record per line, nested level flattened (for LOAD XML)
                            DIR/records.csv       the same rows as CSV (for LOAD DATA)
  import_data.py N DIR xml  ->  DIR/records.xml alone
"""
import os
import sys

NAMES = ["Jürgen Müller & Söhne", "Åsa Lindström", "François Dupont", "Zoë O'Brien", "Łukasz Wójcik",
         "Ole Nordmann & Co.", "Παναγιώτης Ζαχαρίου", "Иван Петров", "山田 太郎", "María José García"]
CITIES = ["München", "Malmö", "Besançon", "Zürich", "Kraków", "Tromsø", "Αθήνα", "Москва", "東京", "Sevilla"]
STREETS = ["Hauptstraße", "Storgatan", "Rue de la Paix", "Bahnhofstrasse", "ulica Długa",
           "Strandveien", "Odos Ermou", "ulitsa Arbat", "Ginza-dori", "Calle Sierpes"]
STATUS = ["active", "closed", "pending", "on hold"]
NOTE = "Deliver <urgent> before 10; ask Ødegård & Co"


def xml_text(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def csv_text(s):
    return '"' + s.replace('"', '""') + '"'


def row(i):
    return (str(i + 1), STATUS[i % 4], NAMES[i % 10], "customer%d@example.com" % i,
            "%d.%02d" % ((i * 37) % 100000, i % 100), "20%02d-%02d-%02d" % (i % 24, i % 12 + 1, i % 28 + 1),
            "%s %d" % (STREETS[(i // 10) % 10], i % 200 + 1), CITIES[(i // 3) % 10], "%05d" % ((i * 13) % 100000), NOTE)


def main():
    count, folder = int(sys.argv[1]), sys.argv[2]
    xml_only = sys.argv[3:] == ["xml"]
    with open(folder + "/records.xml", "w", encoding="utf-8") as xml, \
            open(os.devnull if xml_only else folder + "/records_flat.xml", "w", encoding="utf-8") as flat, \
            open(os.devnull if xml_only else folder + "/records.csv", "w", encoding="utf-8") as csv:
        xml.write('<?xml version="1.0" encoding="UTF-8"?>\n<customers>\n')
        flat.write('<?xml version="1.0" encoding="UTF-8"?>\n<customers>\n')
        for i in range(count):
            r = row(i)
            x = [xml_text(v) for v in r]
            xml.write('  <customer id="%s" status="%s">\n    <name>%s</name>\n    <email>%s</email>\n'
                      '    <balance>%s</balance>\n    <since>%s</since>\n    <address>\n      <street>%s</street>\n'
                      '      <city>%s</city>\n      <zip>%s</zip>\n    </address>\n    <note>%s</note>\n  </customer>\n'
                      % tuple(x))
            flat.write('<customer id="%s" status="%s"><name>%s</name><email>%s</email><balance>%s</balance>'
                       '<since>%s</since><street>%s</street><city>%s</city><zip>%s</zip><note>%s</note></customer>\n'
                       % tuple(x))
            csv.write(",".join(csv_text(v) for v in r) + "\n")
        xml.write("</customers>\n")
        flat.write("</customers>\n")


main()
