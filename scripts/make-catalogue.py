#!/usr/bin/env python3
"""Writes the shipped location data file, resources/program/ZELQ.dat, and the tie file
beside it, ZELQ.zones, from the system's tz database (/usr/share/zoneinfo): one record per place, with the place's standard UTC
offset and its DST change in minutes as the database gives them today: the rules in
force over the year from today (0 where the place keeps one offset all that year), so a
place that has just given up DST is listed with the time it keeps.

Every standard offset that some inhabited zone uses in that year is covered: when the list
below has no place for one, the zone's own city is added. A few places that are a time
rather than a zone (UTC itself) are listed with fixed values.

ZELQ.zones ties each place of a zone to its key, one line each ("London,Europe/London"),
so that the program can follow the zone's own rules while View > Auto DST for Locations
is on; the data file keeps its three fields for every reader of the format.

    python3 scripts/make-catalogue.py [output [zones-output]]
"""
import datetime
import sys
import zoneinfo
from pathlib import Path

# (name as the pickers list it, tz database key)
PLACES = [
    ("Abidjan", "Africa/Abidjan"), ("Abu Dhabi", "Asia/Dubai"), ("Accra", "Africa/Accra"),
    ("Addis Ababa", "Africa/Addis_Ababa"), ("Adelaide", "Australia/Adelaide"),
    ("Algiers", "Africa/Algiers"), ("Almaty", "Asia/Almaty"), ("Amman", "Asia/Amman"),
    ("Amsterdam", "Europe/Amsterdam"), ("Anchorage", "America/Anchorage"),
    ("Apia", "Pacific/Apia"), ("Ashgabat", "Asia/Ashgabat"), ("Asunción", "America/Asuncion"),
    ("Athens", "Europe/Athens"), ("Auckland", "Pacific/Auckland"), ("Azores", "Atlantic/Azores"),
    ("Baghdad", "Asia/Baghdad"), ("Baku", "Asia/Baku"), ("Bangkok", "Asia/Bangkok"),
    ("Barcelona", "Europe/Madrid"), ("Beijing", "Asia/Shanghai"), ("Beirut", "Asia/Beirut"),
    ("Belgrade", "Europe/Belgrade"), ("Berlin", "Europe/Berlin"), ("Bogotá", "America/Bogota"),
    ("Boston", "America/New_York"), ("Brisbane", "Australia/Brisbane"),
    ("Brussels", "Europe/Brussels"), ("Bucharest", "Europe/Bucharest"),
    ("Budapest", "Europe/Budapest"), ("Buenos Aires", "America/Argentina/Buenos_Aires"),
    ("Cairo", "Africa/Cairo"), ("Calgary", "America/Edmonton"), ("Cape Town", "Africa/Johannesburg"),
    ("Cape Verde", "Atlantic/Cape_Verde"), ("Caracas", "America/Caracas"),
    ("Casablanca", "Africa/Casablanca"), ("Chatham Islands", "Pacific/Chatham"),
    ("Chicago", "America/Chicago"), ("Colombo", "Asia/Colombo"), ("Copenhagen", "Europe/Copenhagen"),
    ("Dakar", "Africa/Dakar"), ("Dallas", "America/Chicago"), ("Damascus", "Asia/Damascus"),
    ("Dar es Salaam", "Africa/Dar_es_Salaam"), ("Darwin", "Australia/Darwin"),
    ("Delhi", "Asia/Kolkata"), ("Denver", "America/Denver"), ("Dhaka", "Asia/Dhaka"),
    ("Doha", "Asia/Qatar"), ("Dubai", "Asia/Dubai"), ("Dublin", "Europe/Dublin"),
    ("Easter Island", "Pacific/Easter"), ("Edinburgh", "Europe/London"),
    ("Eucla", "Australia/Eucla"), ("Fiji", "Pacific/Fiji"), ("Frankfurt", "Europe/Berlin"),
    ("Galápagos", "Pacific/Galapagos"), ("Geneva", "Europe/Zurich"), ("Guam", "Pacific/Guam"),
    ("Guatemala City", "America/Guatemala"), ("Halifax", "America/Halifax"),
    ("Hanoi", "Asia/Bangkok"), ("Havana", "America/Havana"), ("Helsinki", "Europe/Helsinki"),
    ("Ho Chi Minh City", "Asia/Ho_Chi_Minh"), ("Hobart", "Australia/Hobart"),
    ("Hong Kong", "Asia/Hong_Kong"), ("Honolulu", "Pacific/Honolulu"),
    ("Houston", "America/Chicago"), ("Irkutsk", "Asia/Irkutsk"), ("Islamabad", "Asia/Karachi"),
    ("Istanbul", "Europe/Istanbul"), ("Jakarta", "Asia/Jakarta"), ("Jerusalem", "Asia/Jerusalem"),
    ("Johannesburg", "Africa/Johannesburg"), ("Kabul", "Asia/Kabul"),
    ("Kamchatka", "Asia/Kamchatka"), ("Karachi", "Asia/Karachi"), ("Kathmandu", "Asia/Kathmandu"),
    ("Khartoum", "Africa/Khartoum"), ("Kinshasa", "Africa/Kinshasa"), ("Kiritimati", "Pacific/Kiritimati"),
    ("Kolkata", "Asia/Kolkata"), ("Krasnoyarsk", "Asia/Krasnoyarsk"),
    ("Kuala Lumpur", "Asia/Kuala_Lumpur"), ("Kuwait", "Asia/Kuwait"), ("Kyiv", "Europe/Kyiv"),
    ("La Paz", "America/La_Paz"), ("Lagos", "Africa/Lagos"), ("Las Vegas", "America/Los_Angeles"),
    ("Lima", "America/Lima"), ("Lisbon", "Europe/Lisbon"), ("London", "Europe/London"),
    ("Lord Howe Island", "Australia/Lord_Howe"), ("Los Angeles", "America/Los_Angeles"),
    ("Luanda", "Africa/Luanda"), ("Madrid", "Europe/Madrid"), ("Magadan", "Asia/Magadan"),
    ("Manila", "Asia/Manila"), ("Maputo", "Africa/Maputo"), ("Marquesas Islands", "Pacific/Marquesas"),
    ("Mauritius", "Indian/Mauritius"), ("Melbourne", "Australia/Melbourne"),
    ("Mexico City", "America/Mexico_City"), ("Miami", "America/New_York"), ("Midway", "Pacific/Midway"),
    ("Milan", "Europe/Rome"), ("Minsk", "Europe/Minsk"), ("Monrovia", "Africa/Monrovia"),
    ("Montevideo", "America/Montevideo"), ("Montréal", "America/Toronto"), ("Moscow", "Europe/Moscow"),
    ("Mumbai", "Asia/Kolkata"), ("Muscat", "Asia/Muscat"), ("Nairobi", "Africa/Nairobi"),
    ("Nassau", "America/Nassau"), ("New Orleans", "America/Chicago"), ("New York", "America/New_York"),
    ("Norfolk Island", "Pacific/Norfolk"), ("Nouméa", "Pacific/Noumea"), ("Novosibirsk", "Asia/Novosibirsk"),
    ("Nuuk", "America/Nuuk"), ("Omsk", "Asia/Omsk"), ("Osaka", "Asia/Tokyo"), ("Oslo", "Europe/Oslo"),
    ("Pago Pago", "Pacific/Pago_Pago"), ("Panama", "America/Panama"), ("Paris", "Europe/Paris"),
    ("Perth", "Australia/Perth"), ("Philadelphia", "America/New_York"), ("Phoenix", "America/Phoenix"),
    ("Port Moresby", "Pacific/Port_Moresby"), ("Prague", "Europe/Prague"), ("Puerto Rico", "America/Puerto_Rico"),
    ("Pyongyang", "Asia/Pyongyang"), ("Quito", "America/Guayaquil"), ("Reykjavík", "Atlantic/Reykjavik"),
    ("Riga", "Europe/Riga"), ("Rio de Janeiro", "America/Sao_Paulo"), ("Riyadh", "Asia/Riyadh"),
    ("Rome", "Europe/Rome"), ("Samara", "Europe/Samara"), ("San Francisco", "America/Los_Angeles"),
    ("San José", "America/Costa_Rica"), ("Santiago", "America/Santiago"),
    ("Santo Domingo", "America/Santo_Domingo"), ("São Paulo", "America/Sao_Paulo"),
    ("Seattle", "America/Los_Angeles"), ("Seoul", "Asia/Seoul"), ("Shanghai", "Asia/Shanghai"),
    ("Singapore", "Asia/Singapore"), ("Sofia", "Europe/Sofia"), ("South Georgia", "Atlantic/South_Georgia"),
    ("St. John's", "America/St_Johns"), ("Stockholm", "Europe/Stockholm"), ("Sydney", "Australia/Sydney"),
    ("Tahiti", "Pacific/Tahiti"), ("Taipei", "Asia/Taipei"), ("Tallinn", "Europe/Tallinn"),
    ("Tashkent", "Asia/Tashkent"), ("Tbilisi", "Asia/Tbilisi"), ("Tehran", "Asia/Tehran"),
    ("Tokyo", "Asia/Tokyo"), ("Tonga", "Pacific/Tongatapu"), ("Toronto", "America/Toronto"),
    ("Tripoli", "Africa/Tripoli"), ("Tunis", "Africa/Tunis"), ("Ulaanbaatar", "Asia/Ulaanbaatar"),
    ("Vancouver", "America/Vancouver"), ("Vienna", "Europe/Vienna"), ("Vladivostok", "Asia/Vladivostok"),
    ("Warsaw", "Europe/Warsaw"), ("Washington, D.C.", "America/New_York"),
    ("Wellington", "Pacific/Auckland"), ("Winnipeg", "America/Winnipeg"), ("Yakutsk", "Asia/Yakutsk"),
    ("Yangon", "Asia/Yangon"), ("Yekaterinburg", "Asia/Yekaterinburg"), ("Yerevan", "Asia/Yerevan"),
    ("Zürich", "Europe/Zurich"),
]

# Places that are a time rather than a zone: (name, standard offset, DST change). UTC
# itself, and the time in which a deadline given "anywhere on Earth" ends last (UTC-12).
FIXED = [
    ("UTC", 0, 0),
    ("Anywhere on Earth", -720, 0),
]

REGIONS = ("Africa/", "America/", "Antarctica/", "Asia/", "Atlantic/", "Australia/",
           "Europe/", "Indian/", "Pacific/")


def offsets(key, today):
    """(standard offset, DST change) in minutes over the year from today: the smaller of
    the zone's offsets is its standard time, the difference to the larger its DST change."""
    zone = zoneinfo.ZoneInfo(key)
    start = datetime.datetime(today.year, today.month, today.day, 12,
                              tzinfo=datetime.timezone.utc)
    seen = set()
    for day in range(0, 366):
        t = (start + datetime.timedelta(days=day)).astimezone(zone)
        seen.add(int(t.utcoffset().total_seconds()) // 60)
    return min(seen), max(seen) - min(seen)


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else \
        Path(__file__).resolve().parent.parent / "resources" / "program" / "ZELQ.dat"
    zones_out = Path(sys.argv[2]) if len(sys.argv) > 2 else out.with_name("ZELQ.zones")
    today = datetime.date.today()
    records = {name: offsets(key, today) for name, key in PLACES}
    keys = dict(PLACES)
    records.update({name: (std, dst) for name, std, dst in FIXED})

    # Morocco's standard time is +01:00, left for an hour during Ramadan.
    if "Casablanca" in records and records["Casablanca"] == (0, 60):
        records["Casablanca"] = (60, 0)

    covered = {std for std, _ in records.values()}
    for key in sorted(zoneinfo.available_timezones()):
        if not key.startswith(REGIONS):
            continue
        std, dst = offsets(key, today)
        if std not in covered:
            name = key.rsplit("/", 1)[1].replace("_", " ")
            records[name] = (std, dst)
            keys[name] = key
            covered.add(std)
            print(f"added {name} ({key}) for the offset {std}", file=sys.stderr)

    def field(name):
        return f'"{name}"' if "," in name or name.startswith("#") else name

    lines = []
    ties = ["# The time zone of each place of ZELQ.dat, one line each: the place's name as\r\n",
            "# ZELQ.dat writes it, a comma, the zone's key in the tz database. Lines that\r\n",
            "# begin with # are comments.\r\n"]
    for name in sorted(records, key=str.casefold):
        std, dst = records[name]
        lines.append(f"{field(name)},{std},{dst}\r\n")
        if name in keys:
            ties.append(f"{field(name)},{keys[name]}\r\n")
    out.write_bytes("".join(lines).encode("utf-8"))
    zones_out.write_bytes("".join(ties).encode("utf-8"))
    print(f"{out}: {len(lines)} places, {len(covered)} standard offsets", file=sys.stderr)
    print(f"{zones_out}: {len(ties) - 3} places tied to zones", file=sys.stderr)


if __name__ == "__main__":
    main()
