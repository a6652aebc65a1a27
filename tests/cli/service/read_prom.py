#!/usr/bin/python3
"""Reads a metrics file with the Prometheus client's own parser and prints what it found:
a line per family (FAMILY NAME TYPE) and a line per sample (SAMPLE NAME{LABELS} VALUE), the
labels sorted by name, their values as JSON strings, the value as Python writes a float."""
import json
import sys

from prometheus_client.parser import text_string_to_metric_families

with open(sys.argv[1], encoding="utf-8") as f:
    text = f.read()
for family in text_string_to_metric_families(text):
    print(f"FAMILY {family.name} {family.type}")
    for sample in family.samples:
        if sample.timestamp is not None:
            sys.exit(f"{sample.name} has a timestamp")
        labels = ",".join(f"{k}={json.dumps(v)}" for k, v in sorted(sample.labels.items()))
        print(f"SAMPLE {sample.name}{{{labels}}} {float(sample.value)!r}")
