#!/usr/bin/python3
"""The hand-written peer importer: iterparse over the XML, executemany in batches, one commit.

  import_python.py FILE TABLE   (server from OSTRELLA_TEST_MYSQL_*)
"""
import os
import sys
import xml.etree.ElementTree as ET

import MySQLdb

COLUMNS = ["id", "status", "name", "email", "balance", "since", "street", "city", "zip", "note"]


def main():
    path, table = sys.argv[1], sys.argv[2]
    db = MySQLdb.connect(host=os.environ["OSTRELLA_TEST_MYSQL_HOST"], port=int(os.environ["OSTRELLA_TEST_MYSQL_PORT"]),
                         user=os.environ["OSTRELLA_TEST_MYSQL_USER"], passwd=os.environ["OSTRELLA_TEST_MYSQL_PASSWORD"],
                         db=os.environ["OSTRELLA_TEST_MYSQL_DATABASE"], charset="utf8mb4")
    cursor = db.cursor()
    sql = "INSERT INTO `%s` (%s) VALUES (%s)" % (table, ",".join(COLUMNS), ",".join(["%s"] * len(COLUMNS)))
    batch, count = [], 0
    context = ET.iterparse(path, events=("start", "end"))
    _, root = next(context)
    for event, elem in context:
        if event != "end" or elem.tag != "customer":
            continue
        address = elem.find("address")
        batch.append((elem.get("id"), elem.get("status"), elem.findtext("name"), elem.findtext("email"),
                      elem.findtext("balance"), elem.findtext("since"), address.findtext("street"),
                      address.findtext("city"), address.findtext("zip"), elem.findtext("note")))
        root.clear()
        if len(batch) == 10000:
            cursor.executemany(sql, batch)
            count += len(batch)
            batch = []
    if batch:
        cursor.executemany(sql, batch)
        count += len(batch)
    db.commit()
    print("python importer: %d rows" % count)


main()
