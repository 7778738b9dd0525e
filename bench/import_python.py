#!/usr/bin/python3
"""The hand-written peer importer: iterparse over the XML, executemany in batches, one commit.

  import_python.py FILE TABLE [mysqldb|pymysql]   (server from OSTRELLA_TEST_MYSQL_*)

mysqldb is the C client (python3-mysqldb), pymysql the pure-Python one (python3-pymysql).
"""
import os
import sys
import xml.etree.ElementTree as ET


COLUMNS = ["id", "status", "name", "email", "balance", "since", "street", "city", "zip", "note"]


def main():
    path, table = sys.argv[1], sys.argv[2]
    driver = sys.argv[3] if len(sys.argv) > 3 else "mysqldb"
    if driver == "pymysql":
        import pymysql as client
    else:
        import MySQLdb as client
    db = client.connect(host=os.environ["OSTRELLA_TEST_MYSQL_HOST"], port=int(os.environ["OSTRELLA_TEST_MYSQL_PORT"]),
                        user=os.environ["OSTRELLA_TEST_MYSQL_USER"], password=os.environ["OSTRELLA_TEST_MYSQL_PASSWORD"],
                        database=os.environ["OSTRELLA_TEST_MYSQL_DATABASE"], charset="utf8mb4")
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
    print("python importer (%s): %d rows" % (driver, count))


main()
