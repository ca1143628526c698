"""Writing TNN1 model files (the Master player's net format) from numpy arrays."""
import struct

import numpy as np

MAGIC = 0x544E4E31
FORMAT_VERSION = 1
FEATURE_SCHEMA = 1


def write_tnn1(layers):
    """layers: list of (weight[O][I], bias[O], relu, residual, input_major). Returns the file bytes.

    The weight array is torch's (outputs, inputs) shape; input-major layers store its transpose.
    """
    parts = [struct.pack("<5I", MAGIC, FORMAT_VERSION, FEATURE_SCHEMA, 0, len(layers))]
    for weight, bias, relu, residual, input_major in layers:
        weight = np.asarray(weight, dtype="<f4")
        outputs, inputs = weight.shape
        flags = (1 if residual else 0) | (2 if input_major else 0)
        parts.append(struct.pack("<4I", inputs, outputs, 1 if relu else 0, flags))
        stored = weight.T if input_major else weight
        parts.append(np.ascontiguousarray(stored, dtype="<f4").tobytes())
        parts.append(np.asarray(bias, dtype="<f4").tobytes())
    return b"".join(parts)
